/*
 * Brings the tunnel's routing in line with the current mode, sending just what differs from the
 * values remembered in m_forceRoutingParams and m_rulesParams. applyRoutingMode works under the
 * node lock: it sends the global flag, then the split rules when the mode is not global, then
 * reconnects if a tunnel was taken down for the change. A value is remembered before its reply
 * arrives and forgotten if the call fails.
 */
#include "connection/vpn_model.h"

#include "connection/split_rules.h"
#include "platform/guarded_zone.h"

// Routing changes handed to the tunnel: the global flag and the split rules.

namespace {
// These names are both the keys of the remembered values and the argument names sent over the
// channel, so changing one changes what the native side receives.
const QString kState = QStringLiteral("state");
const QString kRules = QStringLiteral("rules");
const QString kCidrRules = QStringLiteral("cidrRules");

// A member never sent (or forgotten after a failed send) always differs.
bool differs(const QVariantMap &before, const QVariantMap &after, const QString &key)
{
    return before.contains(key) != after.contains(key) || before.value(key) != after.value(key);
}
} // namespace

RoutingModeTable VpnModel::routingModeTable() const
{
    return ::routingModeTable(helperMode());
}

// The loaded rules are kept outside this object, and later calls return them without reading the
// settings. A stored value that is not text is passed on as an empty string, which differs from no
// value at all.
QJsonObject VpnModel::splitRouteRules()
{
    if (!routeRulesLoaded()) {
        setRouteRulesByMode(loadSplitRouteRules(
            [this]() -> std::optional<QString> {
                const std::optional<QVariant> stored = readSetting(QStringLiteral("splitRouteRules"));
                if (!stored)
                    return std::nullopt;
                return stored->typeId() == QMetaType::QString ? stored->toString() : QString();
            },
            [this](const QString &text) { writeSetting(QStringLiteral("splitRouteRules"), text); }));
    }
    return routeRulesByMode();
}

QCoro::Task<> VpnModel::applyRoutingMode(bool reconnect)
{
    QPointer<VpnModel> self(this);
    auto node = co_await m_nodeLock.lock();
    if (!self)
        co_return;
    // Fixed here for the whole run; the mode may change during the waits below and is compared
    // again at the end.
    const bool wanted = isGlobalMode();
    bool wasUp = false;
    if (reconnect) {
        wasUp = m_connected;
        if (wasUp)
            spawnGuarded(disconnect(false)); // its "off" is first on the connect lock
    }
    const QString state = wanted ? QStringLiteral("on") : QStringLiteral("off");
    if (!m_forceRoutingParams.contains(kState) || m_forceRoutingParams.value(kState).toString() != state) {
        // Held for this block alone, so the lock is free again before the reconnect below.
        auto held = co_await m_connectLock.lock();
        if (!self)
            co_return;
        m_forceRoutingParams[kState] = state;
        QString method = QStringLiteral("set_force_routing");
        const ChannelReply reply = co_await invokeVpnChannelChecked(std::move(method), m_forceRoutingParams);
        if (!self)
            co_return;
        // Forgotten, so the next apply sends it again.
        if (!reply.ok)
            m_forceRoutingParams.remove(kState);
    }
    if (!wanted) {
        co_await pushSplitRules();
        if (!self)
            co_return;
    }
    // If the mode flips from global to split during the waits, this run leaves the tunnel down and
    // sets the pending flag. The next run finds wasUp false, yet still reconnects because of that
    // flag.
    if (wasUp || m_reconnectPending) {
        if (isGlobalMode() == wanted) {
            co_await connect(true);
            if (self)
                m_reconnectPending = false;
        } else {
            m_reconnectPending = true;
        }
    }
}

QCoro::Task<> VpnModel::pushSplitRules()
{
    QPointer<VpnModel> self(this);
    // The copy must be taken before the new texts are stored, or no difference would ever be
    // found.
    const QVariantMap prev = m_rulesParams;
    const QString key = modeKey();
    const std::optional<QVariantMap> entry = routingModeEntry(routingModeTable(), key);
    const QString f = entry ? entry->value(QStringLiteral("filter")).toString() : QString();
    // Throws before anything is sent when a rule cannot be read.
    const SplitRulesTexts texts = buildSplitRules(
        key, f, splitModeFlag(QStringLiteral("split_domain_mode_dynamic")), splitRouteRules());
    // Without a rules text the earlier one stays, so "set_rules" is not repeated for it.
    if (texts.rules)
        m_rulesParams[kRules] = *texts.rules;
    m_rulesParams[kCidrRules] = texts.cidrRules;
    // A snapshot, because m_rulesParams can be replaced during the waits.
    const QVariantMap sent = m_rulesParams;
    // Named outside the co_await: this compiler mishandles braced temporaries there.
    QVariantMap rulesArgs;
    rulesArgs.insert(kRules, sent.value(kRules));
    QVariantMap cidrArgs;
    cidrArgs.insert(kCidrRules, sent.value(kCidrRules));
    if (differs(prev, sent, kRules)) {
        QString method = QStringLiteral("set_rules");
        const ChannelReply reply = co_await invokeVpnChannelChecked(std::move(method), rulesArgs);
        if (!self)
            co_return;
        if (!reply.ok)
            m_rulesParams.remove(kRules);
    }
    // Compared on its own, so a failed "set_rules" does not hold back the CIDR rules.
    if (differs(prev, sent, kCidrRules)) {
        QString method = QStringLiteral("set_cidr_rules");
        const ChannelReply reply = co_await invokeVpnChannelChecked(std::move(method), cidrArgs);
        if (!self)
            co_return;
        if (!reply.ok)
            m_rulesParams.remove(kCidrRules);
    }
}

QCoro::Task<> VpnModel::pushExtraRules(QString kind)
{
    Q_UNUSED(kind);
    co_return;
}
