/*
 * Builds the texts of the plan offer once, at construction, from translation keys composed of the
 * plan kind and the user type.
 */
#include "shell/network/location_upsell_state.h"

#include "core/locale_model.h"

LocationUpsellState::LocationUpsellState(const QString &kind, const QString &userType, QObject *parent)
    : PopupDialogState(parent)
{
    const LocaleModel &locale = LocaleModel::instance();
    // Every kind other than "svip", an empty one included, uses the "vip" texts, so the title key
    // is then "vip_location_not_allowed_title".
    const QString prefix = kind == QLatin1String("svip") ? QStringLiteral("svip") : QStringLiteral("vip");
    setHeaderView(QStringLiteral("WarningDialogIcon"));
    setCloseButton(true);
    setTitleColor(QColor::fromRgba(0xFFFBC02D));
    setTitle(locale.translate(prefix + QStringLiteral("_location_not_allowed_title")));
    // The user type is translated before it goes into the message: "vip" looks up "vip_user", and
    // that text fills the "user_type" placeholder.
    const QVariantMap extras { { QStringLiteral("user_type"),
        locale.translate(userType + QStringLiteral("_user")) } };
    setMessage(locale.translate(prefix + QStringLiteral("_location_not_allowed_msg"), std::nullopt, extras));
    setDismissLabel(locale.translate(prefix + QStringLiteral("_location_not_allowed_button")));
    setFullWidthDismiss(true);
    m_actionLabel = locale.translate(QStringLiteral("share_and_earn"));
}
