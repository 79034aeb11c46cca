#pragma once

#include "connection/routing_modes.h"
#include "platform/async_mutex.h"
#include "platform/method_channel.h"
#include "platform/shared_completion.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct FirstOf;
class QHostInfo;

// Where the tunnel lives, decided once per process from the app bundle: a
// packet-tunnel extension in "../PlugIns" beside the executable's folder, or
// (without one) the tunnel helper with its local proxy.
QString executableDir();
bool hasPacketTunnelExtension();
bool usesTunnelHelper();
// The extension test for a given executable folder (ends with "/").
bool packetTunnelExtensionIn(const QString &executableDirectory);

// The connection controller: drives the native tunnel over the VPN channel,
// holds what was last sent to it and what it reported, and verifies the
// internet through it. A registered service and a change-notifying model at
// once; every change is followed by changed() where the behaviour says so.
//
// Tunnel commands are ordered by two first-come first-served locks. The node
// lock is always taken before the connect lock, never the other way round.
class VpnModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The connection controller is a service")
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(int internetStatus READ internetStatus NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    Q_PROPERTY(QString accessCode READ accessCodeText NOTIFY changed)
    Q_PROPERTY(QString securityVersion READ securityVersion NOTIFY changed)
    Q_PROPERTY(QString tunnelSign READ sign NOTIFY changed)
    Q_PROPERTY(QString freshIp READ freshIp NOTIFY changed)
    Q_PROPERTY(bool connectedState READ isConnectedState NOTIFY changed)

public:
    static constexpr auto kChannelName = "com.korvinet.app/vpn";

    // Every wait of the controller; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds statusPollInterval { 500 };
        int statusPolls = 30;
        std::chrono::milliseconds probeStagger { 1000 };
        std::chrono::milliseconds preferredHostDefault { 2000 };
        std::chrono::milliseconds preferredHostGrace { 1000 };
        std::chrono::milliseconds unverifiedNoticeDelay { 5000 };
        std::chrono::milliseconds probeTimeout { 30000 };
        // The public-IP refresh: its start after the network comes back, and
        // the step of its growing pauses between retries (2, 4, 6 s).
        std::chrono::milliseconds ipRefreshDelay { 2000 };
        std::chrono::milliseconds ipRetryStep { 2000 };
        std::chrono::milliseconds stunBaseTimeout { 700 };
        // A node name's DNS look-up gives up after this and keeps the name.
        std::chrono::milliseconds dnsLookupTimeout { 5000 };
    };

    // What the controller reads of the mounted root view. Absent until the
    // root view is there; the node is a map in the node record's JSON form.
    struct RootContext
    {
        struct UserInfo
        {
            QString token;
            std::optional<QString> uid;
            std::optional<QString> name;
        };
        std::function<std::optional<UserInfo>()> currentUser;
        std::function<std::optional<QVariantMap>()> selectedNode;
    };

    // Settings and analytics as the controller uses them; by default the
    // registered settings store and analytics service, reached at first use.
    struct Backends
    {
        std::function<std::optional<QVariant>(const QString &key)> readSetting;
        std::function<void(const QString &key, const QVariant &value)> writeSetting;
        std::function<QVariantMap()> analyticsDefaults;
        std::function<void(const QVariantMap &params)> setAnalyticsDefaults;
        // Starts a DNS look-up that answers through `done`; its id, for
        // aborting it (QHostInfo::lookupHost by default).
        std::function<int(const QString &host, std::function<void(const QHostInfo &)> done)> lookupHost;
    };

    explicit VpnModel(QObject *parent = nullptr);
    ~VpnModel() override;

    // --- channel ---
    // Sends one call; the reply, or none. Failures are absorbed (platform
    // errors reported through "print") except for "get_status", whose
    // failures reach the caller.
    QCoro::Task<QVariant> invokeVpnChannel(QString method, QVariantMap args = {});
    // The same, also saying whether the call got through (a platform error
    // or no native side: not), for callers that resend what failed.
    struct ChannelReply
    {
        QVariant value;
        bool ok = true;
    };
    QCoro::Task<ChannelReply> invokeVpnChannelChecked(QString method, QVariantMap args = {});
    QCoro::Task<> logVpnChannelError(QString message);
    // Installs the handler of calls from the native side (replaces any).
    void registerVpnChannelHandler();

    // --- tunnel commands ---
    QCoro::Task<std::optional<QString>> requestAccess();
    // Asks "get_status" and applies it; the resulting connected flag.
    QCoro::Task<bool> refreshStatus(
        bool notify = false, std::optional<bool> fallback = std::nullopt, bool verify = false);
    QCoro::Task<> sendToken();
    // "set_hive" with the selected node's parameters, after those of the
    // probe node when one is given (a map in the node record's JSON form).
    QCoro::Task<> sendNodeParams(std::optional<QVariantMap> probeNode = std::nullopt);
    // Hands the node parameters to the tunnel under the node lock,
    // reconnecting when the tunnel was up.
    QCoro::Task<> applyNode(std::optional<QVariantMap> probeNode = std::nullopt);
    // Hands the global flag ("set_force_routing") and, in split routing,
    // the rules to the tunnel under the node lock; with reconnect, a tunnel
    // that was up is brought back once the mode held still.
    QCoro::Task<> applyRoutingMode(bool reconnect = false);
    // Builds the rules texts of the current mode and sends those that
    // changed ("set_rules", then "set_cidr_rules").
    QCoro::Task<> pushSplitRules();
    // The process and adapter rules: this tunnel has none, nothing is sent.
    QCoro::Task<> pushExtraRules(QString kind);
    // Result: the error code of the attempt ("2007": never came up), "0",
    // or none.
    QCoro::Task<std::optional<QString>> connect(bool markVerified = false);
    QCoro::Task<> disconnect(bool notify = true);
    QCoro::Task<> verifyInternet(bool force = false);
    QCoro::Task<QVariantMap> probeTestHost(QString host, std::function<void()> callback = {});
    QVariantMap recordTestSuccess(
        const QString &host, qint64 durationMs, const std::function<void()> &callback);
    QCoro::Task<std::optional<QString>> getTunnelProperty(QString key);
    QCoro::Task<> fetchTunnelProperties();
    QCoro::Task<std::optional<QString>> getTunnelVersion();

    // --- state ---
    bool connected() const { return m_connected; }
    int internetStatus() const { return m_internetStatus; }
    int runningVerifications() const { return m_runningVerifications; }
    const QHash<QString, QVariantMap> &bestTestHosts() const { return m_bestTestHosts; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    std::optional<QString> accessCode() const { return m_accessCode; }
    QString accessCodeText() const { return m_accessCode.value_or(QString()); }
    QString securityVersion() const { return m_securityVersion; }
    QString sign() const { return m_sign; }
    QVariantMap tokenParams() const { return m_tokenParams; }
    QVariantMap hiveParams() const { return m_hiveParams; }
    QVariantMap forceRoutingParams() const { return m_forceRoutingParams; }
    QVariantMap rulesParams() const { return m_rulesParams; }
    void setRulesParams(const QVariantMap &params) { m_rulesParams = params; }
    QString tlsMode() const { return m_tlsMode; }
    bool reconnectPending() const { return m_reconnectPending; }

    void setConnected(bool value);
    void setInternetStatus(int value);
    bool isConnectedState() const;
    bool isVerifiedConnected() const { return m_connected && m_internetStatus > 0; }
    // "ip|hive|port" of the node parameters last sent.
    QString hiveKey() const;
    void notifyListeners() { Q_EMIT changed(); }

    // --- routing settings (read from the settings store at first use) ---
    bool globalChoice();
    // Writes the effective global flag and publishes it as "global_mode".
    void setGlobalMode(bool value);
    void setFilter(const QString &value);
    bool proxyPreferred();
    void setProxyPreferred(bool value);
    QString dnsMode();
    QString splitFilter();
    bool isGlobalMode();
    bool useProxy();
    QString filter();
    QString routeMode();
    QString modeKey();
    // The modes the user may choose in this tunnel mode.
    RoutingModeTable routingModeTable() const;
    // The user's rules, read through the settings backends on first use.
    QJsonObject splitRouteRules();
    // "PROXY 127.0.0.1:<port>" of the tunnel helper's local proxy.
    static QString helperProxyRule();

    // --- public IP metadata ---
    QString freshIp() const { return m_freshIp; }
    QString freshIsp() const { return m_freshIsp; }
    QString freshIspKeyword() const { return m_freshIspKeyword; }
    void setFreshIpMeta(const QString &ip, const QString &isp, const QString &ispKeyword);
    QString cachedIp() const { return m_cachedIp; }
    QString cachedIsp() const { return m_cachedIsp; }
    QString cachedIspKeyword() const { return m_cachedIspKeyword; }
    void setCachedIpMeta(const QString &ip, const QString &isp, const QString &ispKeyword);
    QString ipSource, ispSource, countrySource;
    std::optional<QDateTime> ipDetectedAt, ispAt, countryAt;
    bool skipIspCacheOnce = false;
    bool skipCountryCacheOnce = false;
    QHash<QString, QVariantMap> ipMetaCache;
    void promoteIpMeta();
    void clearFreshIpMeta();
    static bool isFreshStamp(const std::optional<QVariantMap> &entry, const QString &key);
    // The public-IP detection: STUN, then the web look-ups; single flight,
    // nothing while the tunnel is up.
    QCoro::Task<> detectPublicIp(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The network came back: a retried refresh after a short delay.
    void scheduleIpRefresh();
    QCoro::Task<> ensureIsp();
    QCoro::Task<> onPublicIp(QString ip);
    bool ipDetectionRunning() const { return m_ipDetection != nullptr; }
    void setCountry(const QString &ip, const QString &country, const QString &source);
    std::optional<QString> cachedCountry(const QString &ip);
    void saveIpMetaCache(std::optional<QString> ip = std::nullopt);
    void restoreIpMetaCache();
    // Tests: the random draws of STUN.
    void setStunRandom(std::function<quint32(quint32)> random) { m_stunRandom = std::move(random); }
    QString currentIp() const { return m_freshIp.isEmpty() ? m_cachedIp : m_freshIp; }
    QString currentIsp() const { return m_freshIp.isEmpty() ? m_cachedIsp : m_freshIsp; }
    QString currentIspKeyword() const { return m_freshIp.isEmpty() ? m_cachedIspKeyword : m_freshIspKeyword; }

    // --- locks, for the commands built on top of the controller ---
    AsyncMutex &connectLock() { return m_connectLock; }
    AsyncMutex &nodeLock() { return m_nodeLock; }

    // --- wiring ---
    void setRootContext(std::optional<RootContext> context) { m_rootContext = std::move(context); }
    void setBackends(Backends backends) { m_backends = std::move(backends); }
    const Backends &backends() const { return m_backends; }
    void setTiming(const Timing &timing) { m_timing = timing; }
    const Timing &timing() const { return m_timing; }
    // Tests: pretend the other tunnel mode.
    void setHelperModeForTests(std::optional<bool> helper) { m_helperOverride = helper; }
    bool helperMode() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> refreshPublicIpAndCountry(bool retry, std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<> delayedIpRefresh();
    QCoro::Task<std::pair<QString, QString>> detectIpAndCountry(
        std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<QString> ipEchoLookup(std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<QString> geoCountryLookup(QString ip, std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<QVariantMap> ipInfoLookup(std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<> lookupIsp(QString ip);
    std::shared_ptr<SharedCompletion> startIpDetection(QCoro::Task<> work);
    QCoro::Task<> verifyAfterConnect();
    // Reads the status, then polls until the tunnel is (or is not) up or the
    // polls run out.
    QCoro::Task<> pollStatusUntil(bool connected);
    QCoro::Task<> probePreferred(QString host, std::shared_ptr<bool> answered, std::shared_ptr<FirstOf> done);
    // The probes of one walk down the test hosts: a record per host, in
    // host order, and how many are still running.
    struct ProbeWalk
    {
        std::vector<QVariantMap> records;
        int pending = 0;
        std::shared_ptr<FirstOf> allDone;
    };
    QCoro::Task<> probeInto(QString host, std::shared_ptr<ProbeWalk> walk, std::size_t slot);
    QCoro::Task<> sendNodeParamsLocked(std::optional<QVariantMap> probeNode);
    QVariantMap nodeParamsOf(const std::optional<QVariantMap> &node, QString *tlsModeOut) const;
    // The first address of a node name, or the name itself when the look-up
    // fails or outlives Timing::dnsLookupTimeout.
    QCoro::Task<QString> resolveFirstAddress(QString host);
    // One GET of the test host; true when any HTTP answer came back.
    QCoro::Task<bool> probeThroughApi(QString url, QString proxyRule, std::chrono::milliseconds timeout);
    std::optional<QVariant> readSetting(const QString &key);
    // A flag read from the settings once, then kept; `fallback` when unset.
    bool storedFlag(std::optional<bool> &cached, const QString &key, bool fallback);
    void writeSetting(const QString &key, const QVariant &value);
    QVariantMap analyticsDefaults();
    void setAnalyticsDefaults(const QVariantMap &params);

    MethodChannel m_channel { QString::fromLatin1(kChannelName) };
    AsyncMutex m_connectLock;
    AsyncMutex m_nodeLock;
    Timing m_timing;
    std::optional<RootContext> m_rootContext;
    Backends m_backends;
    std::optional<bool> m_helperOverride;

    bool m_connected = false;
    int m_internetStatus = 0;
    int m_runningVerifications = 0;
    QHash<QString, QVariantMap> m_bestTestHosts;
    std::optional<QString> m_lastError;
    std::optional<QString> m_accessCode;
    QString m_securityVersion;
    QString m_sign;
    QVariantMap m_tokenParams;
    QVariantMap m_hiveParams;
    QVariantMap m_forceRoutingParams;
    QVariantMap m_rulesParams;
    QString m_tlsMode = QStringLiteral("31");
    bool m_reconnectPending = false;

    std::optional<bool> m_globalChoice;
    std::optional<bool> m_proxyPreferred;
    std::optional<QString> m_dnsMode;
    std::optional<QString> m_splitFilter;

    std::shared_ptr<SharedCompletion> m_ipDetection;
    std::shared_ptr<SharedCompletion> m_ispLookup;
    std::function<quint32(quint32)> m_stunRandom;
    QString m_freshIp, m_freshIsp, m_freshIspKeyword;
    QString m_cachedIp, m_cachedIsp, m_cachedIspKeyword;
};

// The start-up step: "init" with the app and device values, then the two
// tunnel properties in the background.
QCoro::Task<> initTunnelChannel(VpnModel &vpn);
