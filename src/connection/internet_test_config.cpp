/*
 * Parses the remote internet-test settings into one process-wide set that the static getters read.
 * install() registers an apply step; when it runs, the text goes through applyText() and the rules
 * are then pushed to the VPN model, if one is registered.
 */
#include "connection/internet_test_config.h"

#include "api/config_consts.h"
#include "api/remote_config.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Until a first successful read there are no hosts, the test is off and no failure action is set.
struct Values
{
    QStringList hosts;
    bool enabled = false;
    QString failAction;
};

Values &values()
{
    static Values v;
    return v;
}
} // namespace

QStringList InternetTestConfig::testHosts()
{
    return values().hosts;
}

bool InternetTestConfig::internetTestEnabled()
{
    return values().enabled;
}

bool InternetTestConfig::disconnectOnTestFailure()
{
    return values().failAction == QLatin1String("disconnect");
}

QString InternetTestConfig::internetTestFailAction()
{
    return values().failAction;
}

void InternetTestConfig::applyInternetTestConfig()
{
    // The default is a valid empty object, so an absent setting empties the hosts and turns the
    // test off instead of keeping old values.
    applyText(configValue(QStringLiteral("internet_test_status"), QStringLiteral("{}")));
    if (VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>())
        pushRulesWhileDown(*vpn);
}

void InternetTestConfig::pushRulesWhileDown(VpnModel &vpn)
{
    // Split rules edited or changed remotely reach a tunnel that is down at
    // once; a running one gets them at its next routing apply.
    try {
        if (!vpn.isGlobalMode() && !vpn.connected())
            spawnGuarded(vpn.pushSplitRules());
        // The check above covers the split rules only; process and adapter rules are handed over
        // in every state.
        spawnGuarded(vpn.pushExtraRules(QStringLiteral("processRules")));
        spawnGuarded(vpn.pushExtraRules(QStringLiteral("adapterRules")));
    } catch (...) { }
}

void InternetTestConfig::applyText(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonObject config = doc.object();
    Values &v = values();

    // Collected locally, so that a bad entry halfway leaves the old host list whole.
    QStringList hosts;
    const QJsonValue domains = config.value(QStringLiteral("domains"));
    if (domains.isArray()) {
        for (const QJsonValue &entry : domains.toArray()) {
            if (!entry.isString())
                return; // the values set before this point stay as they were
            hosts << entry.toString();
        }
    }
    v.hosts = hosts;
    // Needs the new hosts assigned above: a truthy status with an empty "domains" still gives
    // false.
    v.enabled = isTruthy(config.value(QStringLiteral("status"))) && !v.hosts.isEmpty();
    const QJsonValue action = config.value(QStringLiteral("on_fail_action"));
    v.failAction = action.isString() ? action.toString() : QString();
}

void InternetTestConfig::install()
{
    // A static initialiser runs once, so repeated calls add a single step.
    static const bool installed = [] {
        RemoteConfig::addApplyStep(ConfigApplyStage::Services, QStringLiteral("internet test"),
            [](const ConfigApply &) { applyInternetTestConfig(); });
        return true;
    }();
    Q_UNUSED(installed);
}

void InternetTestConfig::resetForTests()
{
    // Resets the values only; a registered apply step stays.
    values() = Values {};
}
