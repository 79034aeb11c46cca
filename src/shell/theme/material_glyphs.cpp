#include "shell/theme/material_glyphs.h"

#include <QHash>

QString materialIconFamily()
{
    return QStringLiteral("Material Icons");
}

QString materialGlyph(const QString &name)
{
    // Code points of the installed icon font, by icon name.
    static const QHash<QString, char32_t> table = {
        { QStringLiteral("close"), 0xe5cd },
        { QStringLiteral("cancel"), 0xe5c9 },
        { QStringLiteral("warning"), 0xe002 },
        { QStringLiteral("error"), 0xe000 },
        { QStringLiteral("error_outline"), 0xe001 },
        { QStringLiteral("chevron_right"), 0xe5cc },
        { QStringLiteral("keyboard_arrow_up"), 0xe316 },
        { QStringLiteral("keyboard_arrow_down"), 0xe313 },
        { QStringLiteral("keyboard_double_arrow_up"), 0xeacf },
        { QStringLiteral("keyboard_double_arrow_down"), 0xead0 },
        { QStringLiteral("signal_wifi_statusbar_connected_no_internet_4"), 0xf066 },
        { QStringLiteral("remove_moderator"), 0xe9d4 },
        { QStringLiteral("workspace_premium"), 0xe7af },
        { QStringLiteral("star"), 0xe838 },
        { QStringLiteral("diamond"), 0xead5 },
        { QStringLiteral("redeem"), 0xe8b1 },
        { QStringLiteral("check_circle"), 0xe86c },
        { QStringLiteral("content_copy"), 0xe14d },
        { QStringLiteral("public"), 0xe80b },
        { QStringLiteral("language"), 0xe894 },
        { QStringLiteral("settings"), 0xe8b8 },
        { QStringLiteral("help_outline"), 0xe8fd },
        { QStringLiteral("person_outline"), 0xe7ff },
        { QStringLiteral("card_giftcard"), 0xe8f6 },
        { QStringLiteral("payment"), 0xe8a1 },
    };
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return {};
    const char32_t cp = it.value();
    return QString::fromUcs4(&cp, 1);
}
