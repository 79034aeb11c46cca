/*
 * Supplies the texts, colours and taps of the settings rows, working out each value when QML asks
 * for it from the locale, the connection model and the brand theme. The object itself keeps only
 * two guarded pointers, so there is no cache to invalidate. One changed signal, forwarded from
 * both the locale and the connection model, makes the bindings read again. The free functions hold
 * the decisions that rest on plain arguments, and the getters feed them live values.
 */
#include "shell/pages/settings_page_state.h"

#include "api/config_consts.h"
#include "connection/country_names.h"
#include "connection/node_model.h"
#include "connection/routing_modes.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/page/page_tour.h"
#include "shell/routes/open_route.h"
#include "shell/theme/brand_theme.h"

namespace {
bool sibling()
{
    return currentTheme()->isSibling();
}
} // namespace

bool settingsCountryRowHidden(const QString &hiddenList, const QString &chosenCountry)
{
    // An empty entry never matches: a user whose country is unknown keeps the way to it.
    const QStringList hidden = hiddenList.toUpper().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // With "us|jp" a chosen "US" hides the row and "de" keeps it. Entries are not trimmed, so the
    // list has to be written without blanks around the bars.
    return hidden.contains(QStringLiteral("ALL")) || hidden.contains(chosenCountry.toUpper());
}

QString settingsModeNameKey(const RoutingModeTable &table, const QString &modeKey)
{
    const std::optional<QVariantMap> entry = routingModeEntry(table, modeKey);
    // An entry without a default_translation_key yields an empty string, as a missing entry does,
    // so both fall back to the mode key: "global" becomes "global_mode".
    QString base = entry ? entry->value(QStringLiteral("default_translation_key")).toString() : QString();
    if (base.isEmpty())
        base = modeKey;
    return base + QStringLiteral("_mode");
}

QColor settingsModeColor(bool global, bool sibling)
{
    if (global)
        return QColor::fromRgba(sibling ? 0xFFF8B500 : 0xFFF76525);
    return QColor::fromRgba(sibling ? 0xFFEB363A : 0xFF0EBA6C);
}

SettingsPageState::SettingsPageState(Router *router, VpnModel *vpn, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_vpn(vpn ? vpn : ServiceRegistry::instance().find<VpnModel>())
{
    // The connection model may be null. The page then shows an empty routing subtitle and the
    // non-global colour.
    if (m_vpn)
        connect(m_vpn, &VpnModel::changed, this, &SettingsPageState::changed);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &SettingsPageState::changed);
    showPageTour(QStringLiteral("setting"));
}

QString SettingsPageState::title() const
{
    return translated(QStringLiteral("setting_title"));
}

QString SettingsPageState::routingTitle() const
{
    return translated(QStringLiteral("setting_routing_mode"));
}

QString SettingsPageState::routingSubtitle() const
{
    if (!m_vpn)
        return {};
    return translated(settingsModeNameKey(m_vpn->routingModeTable(), m_vpn->modeKey()));
}

QColor SettingsPageState::routingColor() const
{
    return settingsModeColor(m_vpn && m_vpn->routeMode() == QLatin1String("global"), sibling());
}

QString SettingsPageState::languageTitle() const
{
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("setting_language"), QStringLiteral("menu_language") });
}

QString SettingsPageState::languageSubtitle() const
{
    return translated(LocaleModel::instance().language());
}

bool SettingsPageState::countryShown() const
{
    // Both inputs are read at each call and have no notification of their own here, so the row
    // follows them at the next changed.
    return !settingsCountryRowHidden(
        configValue(QStringLiteral("country_setting_hidden")), NodeModel::chosenCountry());
}

QString SettingsPageState::countryTitle() const
{
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("setting_country"), QStringLiteral("menu_country") });
}

QString SettingsPageState::countrySubtitle() const
{
    return countryDisplayName();
}

QString SettingsPageState::devicesTitle() const
{
    return translated(QStringLiteral("device_list"));
}

QColor SettingsPageState::subtitleColor() const
{
    // The top byte is alpha: 0xB3 is 179 of 255, about 70 percent.
    return QColor::fromRgba(sibling() ? 0xB3000000 : 0xB3FFFFFF);
}

QColor SettingsPageState::chevronColor() const
{
    return sibling() ? QColor(Qt::black) : QColor(Qt::white);
}

void SettingsPageState::openRoutingMode()
{
    openRoute(QStringLiteral("routingMode"), rootRouteContext());
}

void SettingsPageState::openLanguages()
{
    openRoute(QStringLiteral("languages"), rootRouteContext());
}

void SettingsPageState::openCountry()
{
    openRoute(QStringLiteral("country"), rootRouteContext());
}

// m_router clears itself when its Router is destroyed. The root navigator then takes the list, as
// it does when no router was given.
void SettingsPageState::openDevices()
{
    // The device list opens on this page's own navigator.
    openRoute(QStringLiteral("unbind"), m_router ? m_router.data() : rootRouteContext());
}
