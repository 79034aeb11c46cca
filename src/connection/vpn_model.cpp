/*
 * Holds the connection state and the routing settings, and derives from them how traffic is to be
 * routed. Settings are read on first use, cached in optionals, and written back by setters that
 * then notify the listeners. useProxy, filter and routeMode combine them with the available
 * features, and modeKey joins the results into one text. The connection flag and internet status
 * are mirrored to analytics, so they must be changed through their setters. A hook set in
 * m_backends takes the place of the registered service it stands in front of.
 */
#include "connection/vpn_model.h"

#include "connection/internet_test_config.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

using namespace std::chrono_literals;

// The model: its state, routing settings, IP metadata and settings backends.

namespace {
constexpr qint64 kFreshSeconds
    = 24 * 60 * 60; // public-IP metadata younger than this is used without asking again
} // namespace

VpnModel::VpnModel(QObject *parent)
    : QObject(parent)
{
    restoreIpMetaCache();
    // A tunnel command still queued when the model goes ends with it.
    m_connectLock.endWith(this);
    m_nodeLock.endWith(this);
}

VpnModel::~VpnModel() = default;

// An override wins; without one the bundle's layout decides.
bool VpnModel::helperMode() const
{
    return m_helperOverride.value_or(usesTunnelHelper());
}

// An unchanged value is still published until the analytics defaults hold the key, so the first
// false goes out although the flag already starts there or was set before. Listeners are not
// notified here; callers do that.
void VpnModel::setConnected(bool value)
{
    const QString tunneled = QStringLiteral("tunneled");
    if (value == m_connected && analyticsDefaults().contains(tunneled))
        return;
    m_connected = value;
    setAnalyticsDefaults({ { tunneled, value } });
    // A status earned by one connection must not carry over to the next.
    if (!value)
        setInternetStatus(0);
}

// Returns early only when both analytics and the log attributes already hold the key. As long as
// one of them lacks it, repeating the same value publishes it again.
void VpnModel::setInternetStatus(int value)
{
    const QString key = QStringLiteral("connected");
    if (value == m_internetStatus && analyticsDefaults().contains(key) && commonLogAttributes().contains(key))
        return;
    m_internetStatus = value;
    setAnalyticsDefaults({ { key, value } });
    mergeLogAttributes({ { key, value } });
}

// With the test option on, a tunnel that is up but has internet status 0 counts as not connected.
bool VpnModel::isConnectedState() const
{
    if (InternetTestConfig::disconnectOnTestFailure())
        return m_connected && m_internetStatus >= 1;
    return m_connected;
}

// Absent parts become empty texts but the separators stay, so empty parameters give "||".
QString VpnModel::hiveKey() const
{
    return m_hiveParams.value(QStringLiteral("ip")).toString() + QLatin1Char('|')
        + m_hiveParams.value(QStringLiteral("hive")).toString() + QLatin1Char('|')
        + m_hiveParams.value(QStringLiteral("port")).toString();
}

// The fallback is cached like a stored value, so the setting is read once and a later change in
// the store is not seen through this cache.
bool VpnModel::storedFlag(std::optional<bool> &cached, const QString &key, bool fallback)
{
    if (!cached) {
        const std::optional<QVariant> stored = readSetting(key);
        cached = stored ? stored->toBool() : fallback;
    }
    return *cached;
}

bool VpnModel::globalChoice()
{
    return storedFlag(m_globalChoice, QStringLiteral("globalMode"), true);
}

void VpnModel::setGlobalMode(bool value)
{
    const QString key = QStringLiteral("global_mode");
    // Unchanged values are still written until both listeners have the flag.
    if (value == globalChoice() && analyticsDefaults().contains(key) && commonLogAttributes().contains(key))
        return;
    // Must be set before isGlobalMode reads it. What is stored and published is the effective
    // mode: where split mode is not available, a choice of false is written as true.
    m_globalChoice = value;
    const bool effective = isGlobalMode();
    writeSetting(QStringLiteral("globalMode"), effective);
    setAnalyticsDefaults({ { key, effective } });
    mergeLogAttributes({ { key, effective } });
    notifyListeners();
}

void VpnModel::setFilter(const QString &value)
{
    if (value == splitFilter())
        return;
    // Assigned first because filter() reads it. The stored text is the effective filter, which
    // follows the global mode when the filter is not configurable.
    m_splitFilter = value;
    writeSetting(QStringLiteral("splitModeFilter"), filter());
    notifyListeners();
}

bool VpnModel::proxyPreferred()
{
    return storedFlag(m_proxyPreferred, QStringLiteral("proxyPreferred"), false);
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

// The default depends on the mode at the first read: empty in global mode, "domain_included"
// otherwise. It is then cached, so a later change of mode does not alter it.
QString VpnModel::splitFilter()
{
    if (!m_splitFilter) {
        const std::optional<QVariant> stored = readSetting(QStringLiteral("splitModeFilter"));
        m_splitFilter
            = stored ? stored->toString() : (isGlobalMode() ? QString() : QStringLiteral("domain_included"));
    }
    return *m_splitFilter;
}

// Where split mode is not available, the user's choice is ignored and routing is global.
bool VpnModel::isGlobalMode()
{
    return splitModeFlag(QStringLiteral("split_mode_available")) ? globalChoice() : true;
}

// In helper mode, leaving global mode forces the proxy whatever the preference says. With the
// extension it is not used.
bool VpnModel::useProxy()
{
    return helperMode() && (proxyPreferred() || !isGlobalMode());
}

QString VpnModel::filter()
{
    if (splitModeFlag(QStringLiteral("split_mode_configurable")))
        return splitFilter();
    return isGlobalMode() ? QString() : QStringLiteral("domain_included");
}

// A filter alone makes the route split, even while global mode is on.
QString VpnModel::routeMode()
{
    return !isGlobalMode() || !filter().isEmpty() ? QStringLiteral("split") : QStringLiteral("global");
}

// Joins route, method and filter. In helper mode, non-global routing with "domain_included" gives
// "split_proxy_domain_included"; global routing with no filter and no proxy preference gives
// "global_tun".
QString VpnModel::modeKey()
{
    const QString method = useProxy() ? QStringLiteral("proxy")
        : helperMode()                ? QStringLiteral("tun")
                                      : QStringLiteral("net_ext");
    const QString f = filter();
    return routeMode() + QLatin1Char('_') + method + (f.isEmpty() ? QString() : QLatin1Char('_') + f);
}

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

// With no fresh address the cached set stays. Otherwise the three fields move together, so an
// address is not paired with the provider of another.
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

// The stamp must be a QDateTime; a date held as text counts as stale. The limit is strict: 86399 s
// is fresh and 86400 s is not. A stamp later than now gives a negative age and counts as fresh.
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

std::optional<QVariant> VpnModel::readSetting(const QString &key)
{
    if (m_backends.readSetting)
        return m_backends.readSetting(key);
    const PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs)
        return std::nullopt;
    // The routing keys hold a bool or a text; a value of another type reads as absent.
    try {
        // An empty result means the key is absent and ends the search. Only an exception leads on
        // to the text read below.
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

// The store's writes are spawned, not awaited, so a setter returns before they finish and the
// cached value serves in the meantime. Without a store the write is dropped.
void VpnModel::writeSetting(const QString &key, const QVariant &value)
{
    if (m_backends.writeSetting) {
        m_backends.writeSetting(key, value);
        return;
    }
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs)
        return;
    // A bool keeps its type so that readSetting finds it with getBool; anything else is stored as
    // text.
    if (value.typeId() == QMetaType::Bool)
        spawnGuarded(prefs->setBool(key, value.toBool()));
    else
        spawnGuarded(prefs->setString(key, value.toString()));
}

// Without a service the map is empty, so the setters' tests for a key fail and they try to publish
// again next time.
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

// Properties are fetched only after init has returned, though a failed init does not stop them,
// since invokeVpnChannel turns the failure into an empty value. The fetch is spawned, so the
// caller waits for init alone.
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
