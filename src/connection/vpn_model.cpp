#include "connection/vpn_model.h"

#include "api/api_service.h"
#include "api/config_consts.h"
#include "connection/internet_test_config.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/builtin_config.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {
constexpr int kDefaultProxyPort = 9876;
// Public-IP metadata younger than this is used without asking again.
constexpr qint64 kFreshSeconds = 24 * 60 * 60;
const QString kNever = QStringLiteral("2007");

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
    const QString chosen = textOr(node, key, configValue(configKey, fallback));
    bool ok = false;
    const qlonglong whole = chosen.trimmed().toLongLong(&ok);
    if (ok)
        return QString::number(whole);
    const double real = chosen.trimmed().toDouble(&ok);
    // Shortest round-trip text: the default six digits would turn 1234567.5 into 1.23457e+06.
    return ok ? QString::number(real, 'g', QLocale::FloatingPointShortest) : fallback;
}

} // namespace

// Wakes the waiter once, whichever of several events comes first.
struct VpnModel::FirstOf
{
    bool done = false;
    std::coroutine_handle<> waiter;
    void fire()
    {
        if (done)
            return;
        done = true;
        if (waiter)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h = waiter] { h.resume(); }, Qt::QueuedConnection);
    }
    // Holds a plain pointer: this compiler may destroy an awaiter temporary
    // of a co_await expression twice. The caller keeps the state alive.
    struct Awaiter
    {
        FirstOf *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
        void await_resume() const noexcept { }
    };
};

QString executableDir()
{
    static const QString dir = [] {
        const QString path = QCoreApplication::applicationFilePath();
        const QString resolved = QFileInfo(path).canonicalFilePath();
        return QFileInfo(resolved.isEmpty() ? path : resolved).absolutePath() + QLatin1Char('/');
    }();
    return dir;
}

bool packetTunnelExtensionIn(const QString &executableDirectory)
{
    return QFileInfo(executableDirectory + QStringLiteral("../PlugIns/PacketTunnel.appex")).isDir();
}

bool hasPacketTunnelExtension()
{
    static const bool present = packetTunnelExtensionIn(executableDir());
    return present;
}

bool usesTunnelHelper()
{
    return !hasPacketTunnelExtension();
}

VpnModel::VpnModel(QObject *parent)
    : QObject(parent)
{ }

VpnModel::~VpnModel() = default;

bool VpnModel::helperMode() const
{
    return m_helperOverride.value_or(usesTunnelHelper());
}

// ---------------------------------------------------------------- channel

QCoro::Task<QVariant> VpnModel::invokeVpnChannel(QString method, QVariantMap args)
{
    const MethodChannel channel = m_channel;
    if (method == QLatin1String("get_status"))
        co_return co_await channel.invoke(method, args);
    QString failure;
    try {
        co_return co_await channel.invoke(method, args);
    } catch (const PlatformError &error) {
        failure = method + QStringLiteral(": ") + error.message();
    } catch (...) {
        co_return QVariant();
    }
    // Reported outside the handler: the report itself is a channel call.
    co_await logVpnChannelError(failure);
    co_return QVariant();
}

QCoro::Task<> VpnModel::logVpnChannelError(QString message)
{
    const MethodChannel channel = m_channel;
    QVariantMap args;
    args.insert(QStringLiteral("message"), message);
    // Named outside the co_await: this compiler mishandles temporaries built
    // inside one in a try block.
    const QString print = QStringLiteral("print");
    try {
        co_await channel.invoke(print, args);
    } catch (...) { }
}

void VpnModel::registerVpnChannelHandler()
{
    QPointer<VpnModel> self(this);
    m_channel.setMethodCallHandler(
        [self](const QString &method, const QVariantMap &) -> QCoro::Task<QVariant> {
            if (self && method == QLatin1String("vpn_helper_unavailable")) {
                self->setConnected(false);
                self->notifyListeners();
            }
            co_return QVariant();
        });
}

// ---------------------------------------------------------------- commands

QCoro::Task<std::optional<QString>> VpnModel::requestAccess()
{
    QPointer<VpnModel> self(this);
    AppValues::setStartupStage(24);
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("access"));
    AppValues::setStartupStage(25);
    if (!self)
        co_return std::nullopt;
    if (reply.isValid() && !reply.isNull())
        m_accessCode = reply.toString();
    else
        m_accessCode.reset();
    // A copy: the compiler moves from a member named in co_return.
    const std::optional<QString> code = m_accessCode;
    co_return code;
}

QCoro::Task<bool> VpnModel::refreshStatus(bool notify, std::optional<bool> fallback, bool verify)
{
    QPointer<VpnModel> self(this);
    const bool helper = helperMode();
    std::optional<bool> answer;
    QString method = QStringLiteral("get_status");
    QVariantMap noArgs;
    try {
        const QVariant reply = co_await invokeVpnChannel(std::move(method), std::move(noArgs));
        if (!self)
            co_return false;
        if (reply.typeId() == QMetaType::Bool) {
            answer = reply.toBool();
        } else if (helper) {
            answer = fallback.value_or(m_connected);
        } else if (!reply.isValid() || reply.isNull()) {
            answer = false;
        } else {
            answer = fallback; // an unreadable reply counts as a failed query
        }
    } catch (...) {
        if (!self)
            co_return false;
        answer = fallback;
    }
    if (answer)
        setConnected(*answer);
    if (notify)
        notifyListeners();
    if (verify && m_connected) {
        if (m_internetStatus == 0 && m_runningVerifications <= 0)
            setInternetStatus(1);
        spawnGuarded(verifyInternet());
    }
    co_return m_connected;
}

QCoro::Task<> VpnModel::sendToken()
{
    QPointer<VpnModel> self(this);
    auto held = co_await m_connectLock.lock();
    if (!self)
        co_return;
    if (m_rootContext && m_rootContext->currentUser) {
        const std::optional<RootContext::UserInfo> user = m_rootContext->currentUser();
        QString uid;
        if (user)
            uid = user->name ? *user->name : user->uid.value_or(QString());
        m_tokenParams = {
            { QStringLiteral("app"), AppValues::appId() },
            { QStringLiteral("token"), user ? user->token : QString() },
            { QStringLiteral("uid"), uid },
            { QStringLiteral("device"), AppValues::deviceId() },
            { QStringLiteral("version"), AppValues::appVersion() },
        };
    }
    co_await invokeVpnChannel(QStringLiteral("set_token"), m_tokenParams);
}

QVariantMap VpnModel::nodeParamsOf(const std::optional<QVariantMap> &node, QString *tlsModeOut) const
{
    const QVariantMap n = node.value_or(QVariantMap());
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
    if (tlsModeOut)
        *tlsModeOut = textOr(n, "tls_mode", configValue(QStringLiteral("tls_mode"), QStringLiteral("31")));
    return params;
}

QCoro::Task<QString> VpnModel::resolveFirstAddress(QString host)
{
    // An address literal is its own answer; only names are looked up.
    if (!QHostAddress(host).isNull())
        co_return host;
    auto state = std::make_shared<FirstOf>();
    auto first = std::make_shared<QString>();
    QHostInfo::lookupHost(host, QCoreApplication::instance(), [state, first](const QHostInfo &info) {
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
            *first = info.addresses().constFirst().toString();
        state->fire();
    });
    co_await FirstOf::Awaiter { state.get() };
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

QCoro::Task<> VpnModel::sendNodeParamsLocked(std::optional<QVariantMap> probeNode)
{
    QPointer<VpnModel> self(this);
    const QString ip = QStringLiteral("ip");
    if (m_rootContext && m_rootContext->selectedNode) {
        QString tls;
        m_hiveParams = nodeParamsOf(m_rootContext->selectedNode(), &tls);
        m_tlsMode = tls;
    }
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
    const bool wasUp = m_connected;
    if (wasUp)
        spawnGuarded(disconnect(false)); // its "off" takes the connect lock first
    co_await sendNodeParams(std::move(probeNode));
    if (self && wasUp)
        co_await connect(true);
}

QCoro::Task<> VpnModel::applyRoutingMode(bool reconnect)
{
    QPointer<VpnModel> self(this);
    auto node = co_await m_nodeLock.lock();
    if (!self)
        co_return;
    const bool wanted = isGlobalMode();
    bool wasUp = false;
    if (reconnect) {
        wasUp = m_connected;
        if (wasUp)
            spawnGuarded(disconnect(false));
    }
    const QString state = wanted ? QStringLiteral("on") : QStringLiteral("off");
    const QString key = QStringLiteral("state");
    if (m_forceRoutingParams.value(key).toString() != state) {
        auto held = co_await m_connectLock.lock();
        if (!self)
            co_return;
        m_forceRoutingParams[key] = state;
        co_await invokeVpnChannel(QStringLiteral("set_force_routing"), m_forceRoutingParams);
        if (!self)
            co_return;
    }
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

QCoro::Task<std::optional<QString>> VpnModel::connect(bool markVerified)
{
    QPointer<VpnModel> self(this);
    auto held = co_await m_connectLock.lock();
    if (!self || m_connected)
        co_return std::nullopt;

    QVariantMap args {
        { QStringLiteral("tlsMode"), m_tlsMode },
        { QStringLiteral("dnsMode"), dnsMode() },
    };
    if (useProxy())
        args.insert(QStringLiteral("useProxy"), QStringLiteral("1"));
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("on"), args);
    if (!self)
        co_return std::nullopt;
    std::optional<QString> result;
    if (reply.isValid() && !reply.isNull())
        result = reply.toString();
    if (result && *result != QLatin1String("0")) {
        m_lastError = result;
        co_return result;
    }

    // A status query that fails or cannot be read counts as down: only a
    // tunnel that says it is up is taken as up.
    co_await pollStatusUntil(true);
    if (!self)
        co_return std::nullopt;
    if (m_connected) {
        if (markVerified)
            setInternetStatus(1);
        notifyListeners();
    } else {
        m_lastError = kNever;
        result = kNever;
    }

    held.release();
    spawnGuarded(verifyAfterConnect());
    co_return result;
}

QCoro::Task<> VpnModel::disconnect(bool notify)
{
    QPointer<VpnModel> self(this);
    auto held = co_await m_connectLock.lock();
    if (!self || !m_connected)
        co_return;
    co_await invokeVpnChannel(QStringLiteral("off"));
    if (!self)
        co_return;
    co_await pollStatusUntil(false);
    if (self && notify)
        notifyListeners();
}

QCoro::Task<> VpnModel::pollStatusUntil(bool connected)
{
    QPointer<VpnModel> self(this);
    co_await refreshStatus(false, false);
    for (int poll = 0; self && m_connected != connected && poll < m_timing.statusPolls; ++poll) {
        co_await QCoro::sleepFor(m_timing.statusPollInterval);
        if (!self)
            co_return;
        co_await refreshStatus(false, false);
    }
}

// ------------------------------------------------------- internet check

QCoro::Task<> VpnModel::verifyAfterConnect()
{
    QPointer<VpnModel> self(this);
    co_await verifyInternet(true);
    if (self && m_connected && m_internetStatus < 1 && InternetTestConfig::disconnectOnTestFailure())
        spawnGuarded(disconnect());
}

QCoro::Task<> VpnModel::probePreferred(
    QString host, std::shared_ptr<bool> answered, std::shared_ptr<FirstOf> done)
{
    // Built outside the co_await: this compiler destroys a lambda temporary
    // converted inside a co_await expression twice.
    const std::function<void()> callback = [answered] { *answered = true; };
    co_await probeTestHost(host, callback);
    done->fire();
}

QCoro::Task<> VpnModel::verifyInternet(bool force)
{
    QPointer<VpnModel> self(this);
    if (!InternetTestConfig::internetTestEnabled()) {
        if (m_connected) {
            setInternetStatus(1);
            notifyListeners();
        }
        co_return;
    }
    if (!m_connected || (m_runningVerifications > 0 && !force))
        co_return;

    ++m_runningVerifications;
    auto answered = std::make_shared<bool>(false);
    try {
        const QStringList hosts = InternetTestConfig::testHosts();
        const QString key = hiveKey();
        const auto best = m_bestTestHosts.constFind(key);
        if (best != m_bestTestHosts.constEnd()
            && hosts.contains(best->value(QStringLiteral("host")).toString())) {
            const QVariant stored = best->value(QStringLiteral("duration"));
            bool isInt = false;
            const qlonglong ms = stored.toLongLong(&isInt);
            const auto deadline
                = (isInt && stored.typeId() != QMetaType::Double ? std::chrono::milliseconds(ms)
                                                                 : m_timing.preferredHostDefault)
                + m_timing.preferredHostGrace;
            auto race = std::make_shared<FirstOf>();
            spawnGuarded(probePreferred(best->value(QStringLiteral("host")).toString(), answered, race));
            QTimer::singleShot(deadline, QCoreApplication::instance(), [race] { race->fire(); });
            co_await FirstOf::Awaiter { race.get() };
            if (!self)
                co_return;
        }
        if (!*answered && isVerifiedConnected()) {
            setInternetStatus(-1);
            QTimer::singleShot(m_timing.unverifiedNoticeDelay, this, [this] {
                if (m_runningVerifications > 0)
                    notifyListeners();
            });
        }
        if (m_connected && m_internetStatus < 1) {
            std::vector<QCoro::Task<QVariantMap>> probes;
            for (const QString &host : hosts) {
                if (!m_connected || m_internetStatus > 0)
                    break;
                probes.push_back(probeTestHost(host));
                co_await QCoro::sleepFor(m_timing.probeStagger);
                if (!self)
                    co_return;
            }
            QList<QVariantMap> records;
            for (auto &probe : probes) {
                QVariantMap record = co_await probe;
                records << record;
            }
            if (!self)
                co_return;
            // The fastest answer becomes the node's preferred host; equal
            // times keep the earlier one.
            const QVariantMap stored = m_bestTestHosts.value(key);
            QString bestHost = stored.value(QStringLiteral("host")).toString();
            bool ok = false;
            qlonglong bestMs = stored.value(QStringLiteral("duration")).toLongLong(&ok);
            if (!ok)
                bestMs = 0;
            std::optional<QVariantMap> chosen;
            for (const QVariantMap &record : records) {
                if (record.isEmpty())
                    continue;
                bool isInt = false;
                const qlonglong ms = record.value(QStringLiteral("duration")).toLongLong(&isInt);
                if (!isInt)
                    continue;
                if (bestHost.isEmpty() || bestMs <= 0 || ms < bestMs) {
                    bestHost = record.value(QStringLiteral("host")).toString();
                    bestMs = ms;
                    chosen = record;
                }
            }
            if (chosen)
                m_bestTestHosts.insert(key, *chosen);
        }
    } catch (...) {
        if (!self)
            co_return;
    }
    --m_runningVerifications;
    if (m_connected && m_internetStatus <= 0 && m_runningVerifications == 0) {
        if (InternetTestConfig::disconnectOnTestFailure()) {
            spawnGuarded(disconnect());
        } else {
            setInternetStatus(-1);
            notifyListeners();
        }
    }
}

QCoro::Task<QVariantMap> VpnModel::probeTestHost(QString host, std::function<void()> callback)
{
    QPointer<VpnModel> self(this);
    // A duration: the wall clock may jump while the probe runs.
    QElapsedTimer started;
    started.start();
    bool answered = false;
    QString url = host;
    QString rule = useProxy() ? helperProxyRule() : QString();
    const std::chrono::milliseconds timeout = m_timing.probeTimeout;
    try {
        answered = co_await probeThroughApi(std::move(url), std::move(rule), timeout);
    } catch (...) {
        answered = false;
    }
    if (!self || !answered)
        co_return QVariantMap();
    co_return recordTestSuccess(host, started.elapsed(), callback);
}

QVariantMap VpnModel::recordTestSuccess(
    const QString &host, qint64 durationMs, const std::function<void()> &callback)
{
    const QVariantMap record {
        { QStringLiteral("host"), host },
        { QStringLiteral("duration"), durationMs },
    };
    if (m_connected && m_internetStatus < 1) {
        setInternetStatus(1);
        notifyListeners();
        m_bestTestHosts.insert(hiveKey(), record);
    }
    if (callback)
        callback();
    return record;
}

QCoro::Task<bool> VpnModel::probeThroughApi(QString url, QString proxyRule, std::chrono::milliseconds timeout)
{
    ApiGetOptions options;
    options.host = url;
    options.retries = 0;
    options.proxyRule = proxyRule;
    options.timeout = timeout;
    const QJsonObject reply = co_await ApiService::instance().get(url, false, false, true, options);
    co_return reply.contains(QStringLiteral("data")) || reply.contains(QStringLiteral("rawResponse"));
}

QString VpnModel::helperProxyRule()
{
    return QStringLiteral("PROXY 127.0.0.1:%1")
        .arg(BuiltinConfig::integer(QStringLiteral("tunnel_proxy_port"), kDefaultProxyPort));
}

// ------------------------------------------------------- properties

QCoro::Task<std::optional<QString>> VpnModel::getTunnelProperty(QString key)
{
    QVariantMap args;
    args.insert(QStringLiteral("key"), key);
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("tunnel_property"), args);
    if (!reply.isValid() || reply.isNull())
        co_return std::nullopt;
    co_return reply.toString();
}

QCoro::Task<> VpnModel::fetchTunnelProperties()
{
    QPointer<VpnModel> self(this);
    const QStringList ids = BuiltinConfig::texts(QStringLiteral("tunnel_property_ids"));
    std::optional<QCoro::Task<std::optional<QString>>> first;
    std::optional<QCoro::Task<std::optional<QString>>> second;
    if (m_securityVersion.isEmpty() && ids.size() > 0)
        first.emplace(getTunnelProperty(ids.at(0)));
    if (m_sign.isEmpty() && ids.size() > 1)
        second.emplace(getTunnelProperty(ids.at(1)));
    if (first) {
        const std::optional<QString> value = co_await *first;
        if (self && value)
            m_securityVersion = *value;
    }
    if (second) {
        const std::optional<QString> value = co_await *second;
        if (self && value)
            m_sign = *value;
    }
}

QCoro::Task<std::optional<QString>> VpnModel::getTunnelVersion()
{
    const QVariant reply = co_await invokeVpnChannel(QStringLiteral("get_tunnel_version"));
    if (!reply.isValid() || reply.isNull())
        co_return std::nullopt;
    co_return reply.toString();
}

// ---------------------------------------------------------------- state

void VpnModel::setConnected(bool value)
{
    const QString tunneled = QStringLiteral("tunneled");
    if (value == m_connected && analyticsDefaults().contains(tunneled))
        return;
    m_connected = value;
    setAnalyticsDefaults({ { tunneled, value } });
    if (!value)
        setInternetStatus(0);
}

void VpnModel::setInternetStatus(int value)
{
    const QString key = QStringLiteral("connected");
    if (value == m_internetStatus && analyticsDefaults().contains(key) && commonLogAttributes().contains(key))
        return;
    m_internetStatus = value;
    setAnalyticsDefaults({ { key, value } });
    mergeLogAttributes({ { key, value } });
}

bool VpnModel::isConnectedState() const
{
    if (InternetTestConfig::disconnectOnTestFailure())
        return m_connected && m_internetStatus >= 1;
    return m_connected;
}

QString VpnModel::hiveKey() const
{
    return m_hiveParams.value(QStringLiteral("ip")).toString() + QLatin1Char('|')
        + m_hiveParams.value(QStringLiteral("hive")).toString() + QLatin1Char('|')
        + m_hiveParams.value(QStringLiteral("port")).toString();
}

// ------------------------------------------------------- routing settings

bool VpnModel::globalChoice()
{
    if (!m_globalChoice) {
        const std::optional<QVariant> stored = readSetting(QStringLiteral("globalMode"));
        m_globalChoice = stored ? stored->toBool() : true;
    }
    return *m_globalChoice;
}

bool VpnModel::proxyPreferred()
{
    if (!m_proxyPreferred) {
        const std::optional<QVariant> stored = readSetting(QStringLiteral("proxyPreferred"));
        m_proxyPreferred = stored ? stored->toBool() : false;
    }
    return *m_proxyPreferred;
}

void VpnModel::setProxyPreferred(bool value)
{
    if (value == proxyPreferred())
        return;
    m_proxyPreferred = value;
    writeSetting(QStringLiteral("proxyPreferred"), value);
    notifyListeners();
}

QString VpnModel::dnsMode()
{
    if (!m_dnsMode) {
        const std::optional<QVariant> stored = readSetting(QStringLiteral("dnsMode"));
        m_dnsMode = stored ? stored->toString() : QStringLiteral("hide");
    }
    return *m_dnsMode;
}

QString VpnModel::splitFilter()
{
    if (!m_splitFilter) {
        const std::optional<QVariant> stored = readSetting(QStringLiteral("splitModeFilter"));
        m_splitFilter
            = stored ? stored->toString() : (isGlobalMode() ? QString() : QStringLiteral("domain_included"));
    }
    return *m_splitFilter;
}

bool VpnModel::isGlobalMode()
{
    return globalChoice();
}

bool VpnModel::useProxy()
{
    return helperMode() && (proxyPreferred() || !isGlobalMode());
}

QString VpnModel::filter()
{
    return splitFilter();
}

QString VpnModel::routeMode()
{
    return !isGlobalMode() || !filter().isEmpty() ? QStringLiteral("split") : QStringLiteral("global");
}

QString VpnModel::modeKey()
{
    const QString method = useProxy() ? QStringLiteral("proxy")
        : helperMode()                ? QStringLiteral("tun")
                                      : QStringLiteral("net_ext");
    const QString f = filter();
    return routeMode() + QLatin1Char('_') + method + (f.isEmpty() ? QString() : QLatin1Char('_') + f);
}

// ------------------------------------------------------- IP metadata

void VpnModel::setFreshIpMeta(const QString &ip, const QString &isp, const QString &ispKeyword)
{
    m_freshIp = ip;
    m_freshIsp = isp;
    m_freshIspKeyword = ispKeyword;
}

void VpnModel::setCachedIpMeta(const QString &ip, const QString &isp, const QString &ispKeyword)
{
    m_cachedIp = ip;
    m_cachedIsp = isp;
    m_cachedIspKeyword = ispKeyword;
}

void VpnModel::promoteIpMeta()
{
    if (m_freshIp.isEmpty())
        return;
    setCachedIpMeta(m_freshIp, m_freshIsp, m_freshIspKeyword);
}

void VpnModel::clearFreshIpMeta()
{
    setFreshIpMeta({}, {}, {});
}

bool VpnModel::isFreshStamp(const std::optional<QVariantMap> &entry, const QString &key)
{
    if (!entry)
        return false;
    const QVariant stamp = entry->value(key);
    if (stamp.typeId() != QMetaType::QDateTime)
        return false;
    const QDateTime when = stamp.toDateTime();
    return when.isValid() && when.secsTo(Clock::now()) < kFreshSeconds;
}

// ------------------------------------------------------- backends

std::optional<QVariant> VpnModel::readSetting(const QString &key)
{
    if (m_backends.readSetting)
        return m_backends.readSetting(key);
    const PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs)
        return std::nullopt;
    // The routing keys hold a bool or a text; a value of another type reads as absent.
    try {
        if (const std::optional<bool> flag = prefs->getBool(key))
            return QVariant(*flag);
        return std::nullopt;
    } catch (...) { }
    try {
        if (const std::optional<QString> text = prefs->getString(key))
            return QVariant(*text);
    } catch (...) { }
    return std::nullopt;
}

void VpnModel::writeSetting(const QString &key, const QVariant &value)
{
    if (m_backends.writeSetting) {
        m_backends.writeSetting(key, value);
        return;
    }
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs)
        return;
    if (value.typeId() == QMetaType::Bool)
        spawnGuarded(prefs->setBool(key, value.toBool()));
    else
        spawnGuarded(prefs->setString(key, value.toString()));
}

QVariantMap VpnModel::analyticsDefaults()
{
    if (m_backends.analyticsDefaults)
        return m_backends.analyticsDefaults();
    const AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>();
    return analytics ? analytics->defaultParameters() : QVariantMap();
}

void VpnModel::setAnalyticsDefaults(const QVariantMap &params)
{
    if (m_backends.setAnalyticsDefaults) {
        m_backends.setAnalyticsDefaults(params);
        return;
    }
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(params);
}

// ---------------------------------------------------------------- start-up

QCoro::Task<> initTunnelChannel(VpnModel &vpn)
{
    QPointer<VpnModel> self(&vpn);
    AppValues::setStartupStage(26);
    const DeviceContext &device = AppValues::deviceContext();
    const QVariantMap args {
        { QStringLiteral("app"), AppValues::appId().toLower() },
        { QStringLiteral("device_name"), device.deviceName.toLower() },
        { QStringLiteral("device_brand"), device.deviceBrand.toLower() },
        { QStringLiteral("device_model"), device.deviceModelId.toLower() },
        { QStringLiteral("device_os_version"), AppValues::osVersion().toLower() },
    };
    co_await vpn.invokeVpnChannel(QStringLiteral("init"), args);
    if (self)
        spawnGuarded(self->fetchTunnelProperties());
}
