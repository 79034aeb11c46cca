/*
 * Turns the remote "routing_modes" object into six flags, and the flags into the table of modes a
 * user can choose. Configuration and flags live in one process-wide state: taking a configuration
 * replaces only the first, and applyRoutingModesConfig() must follow before flags and table
 * reflect it. The installed apply step runs the two in that order and hands over the current
 * controller, which may be moved back to global routing. Nothing here locks, so readers and the
 * apply step have to share a thread.
 */
#include "connection/routing_modes.h"

#include "api/config_consts.h"
#include "api/remote_config.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"

#include <QJsonDocument>

namespace {

const QString kAvailable = QStringLiteral("split_mode_available");
const QString kAppEnabled = QStringLiteral("split_app_mode_enabled");
const QString kDefault = QStringLiteral("split_mode_default");
const QString kDomainEnabled = QStringLiteral("split_domain_mode_enabled");
const QString kDynamic = QStringLiteral("split_domain_mode_dynamic");
const QString kConfigurable = QStringLiteral("split_mode_configurable");

QJsonObject builtinConfig()
{
    return { { QStringLiteral("split_app"), false },
        { QStringLiteral("split_domain"), QStringLiteral("fixed") } };
}

// Flags in force until the first apply. They are not what the built-in configuration yields:
// applying that one turns kDefault on and turns kAppEnabled, kDynamic and kConfigurable off.
QHash<QString, bool> startFlags()
{
    return { { kAvailable, true }, { kAppEnabled, true }, { kDefault, false }, { kDomainEnabled, true },
        { kDynamic, true }, { kConfigurable, true } };
}

struct State
{
    QJsonObject config = builtinConfig();
    QHash<QString, bool> flags = startFlags();
};

State &state()
{
    static State s;
    return s;
}

// Lower-casing makes "OFF" and "off" equal. Text other than "off" and "dynamic" is handled like
// "fixed".
QString splitDomainText()
{
    const QJsonValue value = state().config.value(QStringLiteral("split_domain"));
    // A missing value reads as "null", which behaves as "fixed".
    return value.isUndefined() || value.isNull() ? QStringLiteral("null") : jsonText(value).toLower();
}

} // namespace

QJsonObject routingModesConfig()
{
    return state().config;
}

void setRoutingModesConfig(const QJsonObject &config)
{
    state().config = config;
}

bool takeRoutingModesConfig()
{
    if (!ConfigConsts::contains(QStringLiteral("routing_modes")))
        return false;
    QJsonParseError error {};
    const QJsonDocument doc
        = QJsonDocument::fromJson(configValue(QStringLiteral("routing_modes")).toUtf8(), &error);
    // A valid JSON list such as [] parses without error, so the object test is needed as well.
    // Storing comes last, which keeps the previous configuration on failure.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    setRoutingModesConfig(doc.object());
    return true;
}

QHash<QString, bool> splitModeFlags()
{
    return state().flags;
}

bool splitModeFlag(const QString &name)
{
    const auto it = state().flags.constFind(name);
    // A misspelled name surfaces here instead of reading as a disabled flag.
    if (it == state().flags.constEnd())
        throw TracedException(QStringLiteral("No split mode flag ") + name);
    return *it;
}

void applyRoutingModesConfig(VpnModel *vpn)
{
    const QString s = splitDomainText();
    // A JSON boolean and its spelled-out text both become text first and so pass the same test.
    const bool app = isTruthy(QVariant(jsonText(state().config.value(QStringLiteral("split_app")))));
    // A reference, so the assignments below change the shared flags; they reuse the six existing
    // keys. "dynamic" sets all of them but kDefault, with kAppEnabled following split_app. "fixed"
    // leaves kAvailable, kDomainEnabled and kDefault on, and "off" leaves just kDefault on, again
    // apart from kAppEnabled.
    QHash<QString, bool> &flags = state().flags;
    flags[kAvailable] = s != QLatin1String("off");
    flags[kAppEnabled] = app;
    flags[kDomainEnabled] = s != QLatin1String("off");
    flags[kDefault] = s != QLatin1String("dynamic");
    flags[kDynamic] = s == QLatin1String("dynamic");
    flags[kConfigurable] = s == QLatin1String("dynamic");
    // Without split routing the controller reads as global; the stored
    // choices stay for when it comes back.
    if (!flags[kAvailable] || !vpn)
        return;
    const QString filter = vpn->filter();
    // Names the flag that must be on for the current filter; a controller with another filter, or
    // none, is left alone.
    QString governing;
    if (filter == QLatin1String("apps_included") || filter == QLatin1String("apps_excluded"))
        governing = kAppEnabled;
    else if (filter == QLatin1String("domain_included") || filter == QLatin1String("domain_excluded"))
        governing = kDomainEnabled;
    else
        return;
    // With filter "apps_excluded" and split_app false, the filter is emptied and global mode is
    // switched on.
    if (!flags[governing]) {
        vpn->setFilter(QString());
        vpn->setGlobalMode(true);
    }
}

RoutingModeTable routingModeTable()
{
    return routingModeTable(usesTunnelHelper());
}

// Helper mode gives four modes, two global and two split over proxy; otherwise there are three,
// all over net_ext. Disallowed split modes stay in the table with "available" false, so callers
// have to check that field.
RoutingModeTable routingModeTable(bool helperMode)
{
    const QHash<QString, bool> &flags = state().flags;
    const QString proxy = QStringLiteral("proxy");
    const QString netExt = QStringLiteral("net_ext");
    auto global = [](const QString &method) {
        return QVariantMap { { QStringLiteral("global"), true }, { QStringLiteral("method"), method } };
    };
    auto split = [](const QString &method, const QString &filter, bool available) {
        return QVariantMap { { QStringLiteral("global"), false }, { QStringLiteral("method"), method },
            { QStringLiteral("filter"), filter }, { QStringLiteral("available"), available } };
    };
    RoutingModeTable table;
    if (helperMode) {
        table.append({ QStringLiteral("global_tun"), global(QStringLiteral("tun")) });
        table.append({ QStringLiteral("global_proxy"), global(proxy) });
    } else {
        table.append({ QStringLiteral("global_net_ext"), global(netExt) });
    }
    const QString method = helperMode ? proxy : netExt;
    QVariantMap included = split(method, QStringLiteral("domain_included"), flags.value(kDomainEnabled));
    // Outside dynamic mode the included entry takes a shorter translation base, such as
    // "split_proxy".
    if (flags.value(kDefault))
        included.insert(QStringLiteral("default_translation_key"), QStringLiteral("split_") + method);
    // These keys also select the rule list in the split rules, where the word "excluded" in a key
    // inverts the expression, so the spelling must match on both sides.
    table.append({ QStringLiteral("split_") + method + QStringLiteral("_domain_included"), included });
    table.append({ QStringLiteral("split_") + method + QStringLiteral("_domain_excluded"),
        split(method, QStringLiteral("domain_excluded"), flags.value(kDynamic)) });
    return table;
}

std::optional<QVariantMap> routingModeEntry(const RoutingModeTable &table, const QString &modeKey)
{
    for (const RoutingModeEntry &entry : table) {
        if (entry.key == modeKey)
            return entry.fields;
    }
    return std::nullopt;
}

// In helper mode with "fixed", "split_proxy_domain_included" gives "split_proxy"; with "dynamic"
// it gives the key itself. A key that is not in the table for this helperMode also comes back
// unchanged.
QString routingModeNameBase(const QString &modeKey, bool helperMode)
{
    const std::optional<QVariantMap> entry = routingModeEntry(routingModeTable(helperMode), modeKey);
    const QString base
        = entry ? entry->value(QStringLiteral("default_translation_key")).toString() : QString();
    return base.isEmpty() ? modeKey : base;
}

void installRoutingConfigSteps()
{
    // Initialising a local static runs the lambda once, so repeated calls do not add the steps
    // twice.
    static const bool installed = [] {
        RemoteConfig::addApplyStep(
            ConfigApplyStage::RoutingModes, QStringLiteral("routing modes"), [](const ConfigApply &) {
                // The result is ignored on purpose of order alone: the flags are derived again
                // from the last good configuration even when no new one arrived. The controller is
                // looked up at each run, so it may be registered later than this step.
                takeRoutingModesConfig();
                applyRoutingModesConfig(ServiceRegistry::instance().find<VpnModel>());
            });
        RemoteConfig::addApplyStep(ConfigApplyStage::PopularSites, QStringLiteral("popular sites"),
            [](const ConfigApply &) { applyPopularSitesConfig(); });
        return true;
    }();
    Q_UNUSED(installed);
}

// Restores configuration and flags only; installed apply steps stay registered.
void resetRoutingModesForTests()
{
    state() = State {};
}
