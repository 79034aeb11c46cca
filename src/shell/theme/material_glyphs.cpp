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
        { QStringLiteral("edit"), 0xe3c9 },
        { QStringLiteral("expand_less"), 0xe5ce },
        { QStringLiteral("expand_more"), 0xe5cf },
        { QStringLiteral("mail"), 0xe158 },
        { QStringLiteral("image"), 0xe3f4 },
        { QStringLiteral("event"), 0xe878 },
        { QStringLiteral("hourglass_empty"), 0xe88b },
        { QStringLiteral("verified_user"), 0xe8e8 },
        { QStringLiteral("cancel"), 0xe5c9 },
        { QStringLiteral("warning"), 0xe002 },
        { QStringLiteral("error"), 0xe000 },
        { QStringLiteral("error_outline"), 0xe001 },
        { QStringLiteral("chevron_right"), 0xe5cc },
        { QStringLiteral("arrow_forward_ios"), 0xe5e1 },
        { QStringLiteral("arrow_back"), 0xe5c4 },
        { QStringLiteral("arrow_forward"), 0xe5c8 },
        { QStringLiteral("search"), 0xe8b6 },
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
        { QStringLiteral("visibility"), 0xe8f4 },
        { QStringLiteral("visibility_off"), 0xe8f5 },
        { QStringLiteral("content_copy"), 0xe14d },
        { QStringLiteral("public"), 0xe80b },
        { QStringLiteral("language"), 0xe894 },
        { QStringLiteral("settings"), 0xe8b8 },
        { QStringLiteral("help_outline"), 0xe8fd },
        { QStringLiteral("person_outline"), 0xe7ff },
        { QStringLiteral("card_giftcard"), 0xe8f6 },
        { QStringLiteral("settings_ethernet"), 0xe8be },
        { QStringLiteral("system_update"), 0xe62a },
        // Menu and bar icons.
        { QStringLiteral("storefront"), 0xea12 },
        { QStringLiteral("location_pin"), 0xf1db },
        { QStringLiteral("menu"), 0xe5d2 },
        { QStringLiteral("toc"), 0xe8de },
        { QStringLiteral("account_circle"), 0xe853 },
        { QStringLiteral("account_box"), 0xe851 },
        { QStringLiteral("home"), 0xe88a },
        { QStringLiteral("manage_accounts"), 0xf02e },
        { QStringLiteral("upgrade"), 0xf0fb },
        { QStringLiteral("assignment"), 0xe85d },
        { QStringLiteral("shopping_cart"), 0xe8cc },
        { QStringLiteral("share"), 0xe80d },
        { QStringLiteral("open_in_new"), 0xe89e },
        { QStringLiteral("history"), 0xe889 },
        { QStringLiteral("business_center"), 0xeb3f },
        { QStringLiteral("casino"), 0xeb40 },
        { QStringLiteral("phone_android"), 0xe324 },
        { QStringLiteral("smartphone"), 0xe32c },
        { QStringLiteral("support_agent"), 0xf0e2 },
        { QStringLiteral("phone_in_talk"), 0xe61d },
        { QStringLiteral("quiz"), 0xf04c },
        { QStringLiteral("apps"), 0xe5c3 },
        { QStringLiteral("settings_applications"), 0xe8b9 },
        { QStringLiteral("alt_route"), 0xf184 },
        { QStringLiteral("phonelink_erase"), 0xe0db },
        { QStringLiteral("info"), 0xe88e },
        { QStringLiteral("info_outline"), 0xe88f },
        { QStringLiteral("logout"), 0xe9ba },
        { QStringLiteral("login"), 0xea77 },
        { QStringLiteral("handyman"), 0xf10b },
        { QStringLiteral("notifications"), 0xe7f4 },
        { QStringLiteral("tour"), 0xef75 },
        { QStringLiteral("send"), 0xe163 },
        { QStringLiteral("web"), 0xe051 },
        { QStringLiteral("cloud"), 0xe2bd },
        { QStringLiteral("lightbulb"), 0xe0f0 },
        { QStringLiteral("bug_report"), 0xe868 },
        { QStringLiteral("support"), 0xef73 },
        { QStringLiteral("delete"), 0xe872 },
        { QStringLiteral("add_circle"), 0xe147 },
        { QStringLiteral("remove_circle"), 0xe15c },
        { QStringLiteral("message"), 0xe0c9 },
        { QStringLiteral("link"), 0xe157 },
        { QStringLiteral("payment"), 0xe8a1 },
        { QStringLiteral("person_add"), 0xe7fe },
        { QStringLiteral("schedule"), 0xe8b5 },
        { QStringLiteral("timer"), 0xe425 },
        { QStringLiteral("data_usage"), 0xe1af },
        { QStringLiteral("network_check"), 0xe640 },
        { QStringLiteral("vpn_lock"), 0xe62f },
        { QStringLiteral("edit"), 0xe3c9 },
        { QStringLiteral("add"), 0xe145 },
        { QStringLiteral("refresh"), 0xe5d5 },
        // Rewards: the success header is the check in a circle above; the
        // check-in tile, the store-credit rows and the info panel.
        { QStringLiteral("check_box"), 0xe834 },
        { QStringLiteral("check_box_outline_blank"), 0xe835 },
        { QStringLiteral("calendar_today"), 0xe935 },
        { QStringLiteral("local_offer"), 0xe54e },
    };
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return {};
    const char32_t cp = it.value();
    return QString::fromUcs4(&cp, 1);
}

QString glyphForCodePoint(int codePoint)
{
    static const QHash<int, QString> names {
        { 0xE496, QStringLiteral("person_add") },
        { 0xE491, QStringLiteral("login") },
        { 0xE5B5, QStringLiteral("warning") },
        { 0xE4E3, QStringLiteral("vpn_lock") },
        { 0xE038, QStringLiteral("schedule") },
        { 0xE662, QStringLiteral("timer") },
        { 0xE660, QStringLiteral("data_usage") },
        { 0xF691, QStringLiteral("network_check") },
        { 0xE389, QStringLiteral("star") },
    };
    const QString glyph = materialGlyph(names.value(codePoint));
    if (!glyph.isEmpty())
        return glyph;
    const char32_t cp = char32_t(codePoint);
    return QString::fromUcs4(&cp, 1);
}
