/*
 * Turns node records into the text parameters of "set_hive" and hands them to the tunnel.
 * applyNode holds the node lock, starts taking down a tunnel that is up, and calls sendNodeParams,
 * which takes the connect lock and leaves the sending to sendNodeParamsLocked. That step builds
 * the parameters, replaces a host name in "ip" with an address and keeps the selected node's set
 * in m_hiveParams. The model can be destroyed during a wait, so these steps check a QPointer
 * before they touch members again.
 */
#include "connection/vpn_model.h"

#include "api/config_consts.h"
#include "core/first_of.h"
#include "core/app_log.h"
#include "core/helpers.h"
#include "platform/guarded_zone.h"

#include <QHostInfo>

using namespace std::chrono_literals;

// The parameters a node hands the tunnel.

namespace {
// A missing, null or empty value counts as not given, so the fallback applies; a number becomes
// text, such as 443 to "443".
QString textOr(const QVariantMap &node, const char *key, const QString &fallback)
{
    const QVariant v = node.value(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    const QString text = v.toString();
    return text.isEmpty() ? fallback : text;
}

// A speed limit as the tunnel wants it: the first value that is given,
// normalised through a number; anything else is the default.
QString speedLimit(
    const QVariantMap &node, const char *key, const QString &configKey, const QString &fallback)
{
    // The node's own value wins over the configured one. Text that is no number yields the
    // built-in fallback, not the configured value.
    const QString chosen = textOr(node, key, configValue(configKey, fallback));
    bool ok = false;
    const qlonglong whole = chosen.trimmed().toLongLong(&ok);
    // Going through the number drops padding: " 0800 " is sent as "800".
    if (ok)
        return QString::number(whole);
    // Only finite numbers: "nan" and "inf" are no limit the tunnel can use.
    const std::optional<double> real = realOfText(chosen.trimmed());
    // Shortest round-trip text: the default six digits would turn 1234567.5 into 1.23457e+06.
    return real ? QString::number(*real, 'g', QLocale::FloatingPointShortest) : fallback;
}
} // namespace

QVariantMap VpnModel::nodeParamsOf(const std::optional<QVariantMap> &node, QString *tlsModeOut) const
{
    const QVariantMap n = node.value_or(QVariantMap());
    // The text comparison accepts both a JSON true and the string "true"; a number 1 does not
    // match.
    const bool ipv6 = node && n.value(QStringLiteral("ipv6_enable")).toString() == QLatin1String("true");
    QVariantMap params {
        { QStringLiteral("ip"), textOr(n, "ip", {}) },
        { QStringLiteral("port"), textOr(n, "port", {}) },
        { QStringLiteral("hive"), textOr(n, "host", {}) },
        { QStringLiteral("dnsProtocol"), textOr(n, "dns_protocol", QStringLiteral("tls")) },
        { QStringLiteral("ipv6Enable"),
            ipv6 && const_cast<VpnModel *>(this)->isGlobalMode() ? QStringLiteral("on")
                                                                 : QStringLiteral("off") },
        { QStringLiteral("uploadSpeedLimit"),
            speedLimit(n, "linkup_limit", QStringLiteral("core_upload_limit"), QStringLiteral("6400")) },
        { QStringLiteral("downloadSpeedLimit"),
            speedLimit(n, "linkdown_limit", QStringLiteral("core_download_limit"), QStringLiteral("0")) },
    };
    // The probe node passes nullptr here, so m_tlsMode keeps describing the selected node.
    if (tlsModeOut)
        *tlsModeOut = textOr(n, "tls_mode", configValue(QStringLiteral("tls_mode"), QStringLiteral("31")));
    return params;
}

QCoro::Task<QString> VpnModel::resolveFirstAddress(QString host)
{
    // An address literal is its own answer; only names are looked up.
    if (!QHostAddress(host).isNull())
        co_return host;
    // Copied before the wait, so nothing after it reads a member of a model that may be gone.
    const std::chrono::milliseconds limit = m_timing.dnsLookupTimeout;
    auto state = FirstOf::until(this);
    auto first = std::make_shared<QString>();
    auto answered = std::make_shared<bool>(false);
    // The callback shares ownership of its results, so an answer arriving after the timeout still
    // writes to live memory. A failed look-up also sets answered and fires, which ends the wait
    // early with the name kept.
    const auto done = [state, first, answered](const QHostInfo &info) {
        *answered = true;
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
            *first = info.addresses().constFirst().toString();
        state->fire();
    };
    const int lookup = m_backends.lookupHost
        ? m_backends.lookupHost(host, done)
        : QHostInfo::lookupHost(host, QCoreApplication::instance(), done);
    state->fireAfter(limit);
    co_await FirstOf::Awaiter { state.get() };
    if (!*answered) {
        // A stuck resolver is a failed look-up: the tunnel gets the name.
        QHostInfo::abortHostLookup(lookup);
        debugLog(QStringLiteral("DNS look-up of %1 timed out after %2 ms").arg(host).arg(limit.count()));
    }
    co_return first->isEmpty() ? host : *first;
}

QCoro::Task<> VpnModel::sendNodeParams(std::optional<QVariantMap> probeNode)
{
    QPointer<VpnModel> self(this);
    auto held = co_await m_connectLock.lock();
    if (!self)
        co_return;
    co_await sendNodeParamsLocked(std::move(probeNode));
}

// The caller must hold the connect lock, so no other sender gets between the two "set_hive" calls.
QCoro::Task<> VpnModel::sendNodeParamsLocked(std::optional<QVariantMap> probeNode)
{
    QPointer<VpnModel> self(this);
    const QString ip = QStringLiteral("ip");
    // Without a root context the parameters sent last time are used again.
    if (m_rootContext && m_rootContext->selectedNode) {
        QString tls;
        m_hiveParams = nodeParamsOf(m_rootContext->selectedNode(), &tls);
        m_tlsMode = tls;
    }
    // The probe node goes first, so the selected node's parameters are the last the tunnel
    // receives.
    if (probeNode) {
        QVariantMap probe = nodeParamsOf(probeNode, nullptr);
        if (!probe.value(ip).toString().isEmpty())
            probe[ip] = co_await resolveFirstAddress(probe.value(ip).toString());
        if (!self)
            co_return;
        co_await invokeVpnChannel(QStringLiteral("set_hive"), probe);
        if (!self)
            co_return;
    }
    // An empty "ip" skips the look-up, but the parameters are still sent.
    if (!m_hiveParams.value(ip).toString().isEmpty()) {
        const QString resolved = co_await resolveFirstAddress(m_hiveParams.value(ip).toString());
        if (!self)
            co_return;
        m_hiveParams[ip] = resolved;
    }
    co_await invokeVpnChannel(QStringLiteral("set_hive"), m_hiveParams);
}

QCoro::Task<> VpnModel::applyNode(std::optional<QVariantMap> probeNode)
{
    QPointer<VpnModel> self(this);
    auto node = co_await m_nodeLock.lock();
    if (!self)
        co_return;
    // Read after the node lock is granted and before the disconnect starts, since both can change
    // the flag.
    const bool wasUp = m_connected;
    if (wasUp)
        spawnGuarded(disconnect(false)); // its "off" takes the connect lock first
    co_await sendNodeParams(std::move(probeNode));
    if (self && wasUp)
        co_await connect(true);
}
