#include "api/api_host_state.h"

#include "api/api_host_effects.h"
#include "api/config_consts.h"
#include "platform/builtin_config.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {
struct HostState
{
    QString currentHost;
    std::optional<QString> flavour; // computed at first read
    bool contextReady = false;
    bool inList = false;
    bool preferTcp = false;
    QStringList saved;
    std::optional<QStringList> active; // copy of `saved` at first use
    QStringList needles;
    std::optional<QStringList> activeNeedles;
    ProbeResults probes;
    std::optional<QString> webContent;
    std::function<QString()> tokenSource;
    std::vector<std::function<void()>> readyWaiters;
};

HostState &state()
{
    static HostState s;
    return s;
}

std::optional<QString> fastestOf(bool tcpOnly)
{
    const HostState &s = state();
    const QStringList &active = activeHosts();
    std::optional<QString> best;
    qint64 bestDuration = 0;
    for (const QString &host : s.probes.hosts()) {
        const ProbeRecord r = *s.probes.value(host);
        if (r.status != 1 || !active.contains(host))
            continue;
        if (tcpOnly && r.protocol != QLatin1String("korv"))
            continue;
        if (!best || r.duration < bestDuration) {
            best = host;
            bestDuration = r.duration;
        }
    }
    return best;
}
} // namespace

void ProbeResults::set(const QString &host, const ProbeRecord &record)
{
    if (!m_records.contains(host))
        m_order << host;
    m_records.insert(host, record);
}

std::optional<ProbeRecord> ProbeResults::value(const QString &host) const
{
    const auto it = m_records.constFind(host);
    if (it == m_records.constEnd())
        return std::nullopt;
    return *it;
}

void ProbeResults::clear()
{
    m_order.clear();
    m_records.clear();
}

QString currentApiHost()
{
    return state().currentHost;
}

QString apiFlavour()
{
    HostState &s = state();
    if (!s.flavour)
        s.flavour = protocolOfHost(s.currentHost);
    return *s.flavour;
}

bool appContextReady()
{
    return state().contextReady;
}

void setAppContextReady(bool ready)
{
    state().contextReady = ready;
    if (!ready || state().readyWaiters.empty())
        return;
    std::vector<std::function<void()>> waiters;
    waiters.swap(state().readyWaiters);
    for (auto &waiter : waiters)
        waiter();
}

void whenAppContextReady(std::function<void()> callback)
{
    if (state().contextReady) {
        callback();
        return;
    }
    state().readyWaiters.push_back(std::move(callback));
}

bool hostInList()
{
    return state().inList;
}

void setHostInList(bool inList)
{
    state().inList = inList;
}

bool preferTcpHosts()
{
    return state().preferTcp;
}

void setPreferTcpHosts(bool prefer)
{
    state().preferTcp = prefer;
}

QStringList &savedHosts()
{
    return state().saved;
}

QStringList &activeHosts()
{
    HostState &s = state();
    if (!s.active)
        s.active = s.saved;
    return *s.active;
}

QStringList &needleUrls()
{
    return state().needles;
}

QStringList &activeNeedleUrls()
{
    HostState &s = state();
    if (!s.activeNeedles)
        s.activeNeedles = s.needles;
    return *s.activeNeedles;
}

ProbeResults &probeResults()
{
    return state().probes;
}

std::optional<QString> &webContentHost()
{
    return state().webContent;
}

QHash<QString, QStringList> channelDefaultHubs()
{
    QHash<QString, QStringList> out;
    const QJsonObject hubs = BuiltinConfig::object(QStringLiteral("channel_default_hubs"));
    for (auto it = hubs.begin(); it != hubs.end(); ++it)
        out.insert(it.key(), jsonTextList(it.value()));
    return out;
}

QStringList defaultHubHosts()
{
    return BuiltinConfig::texts(QStringLiteral("default_hub_hosts"));
}

QStringList defaultNeedleUrls()
{
    return BuiltinConfig::texts(QStringLiteral("default_needle_urls"));
}

QString protocolOfHost(const QString &host)
{
    if (host.isEmpty() || host.startsWith(QLatin1String("http")))
        return ConfigConsts::apiVersion();
    return QStringLiteral("korv");
}

QString protocolOfHost()
{
    return protocolOfHost(currentApiHost());
}

void setCurrentHost(const QString &host)
{
    HostState &s = state();
    if (host == s.currentHost)
        return;
    s.currentHost = host;
    s.flavour = protocolOfHost(host);
    hostEffects().hostChosen(host);
}

void recomputeApiFlavour()
{
    state().flavour = protocolOfHost(state().currentHost);
}

void updateHostInList(const std::optional<QString> &host)
{
    const QString h = host.value_or(currentApiHost());
    state().inList = activeHosts().contains(h);
    hostEffects().hostInListChanged(state().inList);
}

int compareProbes(const QString &a, const QString &b)
{
    const ProbeRecord ra = probeResults().value(a).value_or(ProbeRecord {});
    const ProbeRecord rb = probeResults().value(b).value_or(ProbeRecord {});
    if (ra.status != rb.status)
        return ra.status > rb.status ? -1 : 1;
    if (ra.status == 0 || ra.duration == rb.duration)
        return 0;
    return ra.duration < rb.duration ? -1 : 1;
}

QStringList &sortHostsByProbe(QStringList &hosts)
{
    std::stable_sort(hosts.begin(), hosts.end(),
        [](const QString &a, const QString &b) { return compareProbes(a, b) < 0; });
    return hosts;
}

std::optional<QString> fastestHost()
{
    return fastestOf(false);
}

std::optional<QString> fastestTcpHost()
{
    return fastestOf(true);
}

std::optional<QString> bestHttpHost()
{
    HostState &s = state();
    if (s.webContent && activeHosts().contains(*s.webContent))
        return s.webContent;
    std::optional<QString> inActive;
    qint64 inActiveDuration = 0;
    std::optional<QString> overall;
    qint64 overallDuration = 0;
    for (const QString &host : s.probes.hosts()) {
        const ProbeRecord r = *s.probes.value(host);
        if (r.status != 1 || !host.startsWith(QLatin1String("http")))
            continue;
        if (!overall || r.duration < overallDuration) {
            overall = host;
            overallDuration = r.duration;
        }
        if (activeHosts().contains(host) && (!inActive || r.duration < inActiveDuration)) {
            inActive = host;
            inActiveDuration = r.duration;
        }
    }
    if (inActive)
        s.webContent = inActive;
    else if (overall)
        s.webContent = overall;
    return s.webContent;
}

QCoro::Task<void> mergeConfigHubs()
{
    // Empty parts ("a||b", a trailing "|") are never hosts; they are dropped.
    const auto merge = [](const QString &configKey, QStringList &list, bool sort) -> bool {
        const QString text = configValue(configKey);
        if (text.isEmpty())
            return false;
        QStringList merged;
        for (const QString &part : text.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (!merged.contains(part))
                merged << part;
        for (const QString &entry : list)
            if (!merged.contains(entry))
                merged << entry;
        const QSet<QString> before(list.begin(), list.end());
        const QSet<QString> after(merged.begin(), merged.end());
        if (before == after)
            return false;
        if (sort)
            sortHostsByProbe(merged);
        list = merged;
        return true;
    };
    // Keys and lists named first: no temporaries inside a co_await expression.
    const QString hostKey = QStringLiteral("hostList");
    const QString needleKey = QStringLiteral("needleList");
    if (merge(QStringLiteral("hub_domains"), savedHosts(), true)) {
        const QStringList hosts = savedHosts();
        co_await hostEffects().storeList(hostKey, hosts);
    }
    if (merge(QStringLiteral("hub_needles"), needleUrls(), false)) {
        const QStringList needles = needleUrls();
        co_await hostEffects().storeList(needleKey, needles);
    }
}

QCoro::Task<void> loadHostLists()
{
    const QString hostKey = QStringLiteral("hostList");
    const QString needleKey = QStringLiteral("needleList");
    const std::optional<QStringList> hosts = co_await hostEffects().loadList(hostKey);
    const std::optional<QStringList> needles = co_await hostEffects().loadList(needleKey);
    if (hosts && !hosts->isEmpty())
        savedHosts() = *hosts;
    if (needles && !needles->isEmpty())
        needleUrls() = *needles;
}

void setApiUserTokenSource(std::function<QString()> source)
{
    state().tokenSource = std::move(source);
}

QString apiUserToken()
{
    return state().tokenSource ? state().tokenSource() : QString();
}

void resetApiHostStateForTests()
{
    state() = HostState {};
}
