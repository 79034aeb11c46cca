/*
 * Holds the process-wide state of the API hosts and picks hosts from it by their probe results.
 * loadHostLists and mergeConfigHubs fill the saved lists, and the first read of an active list
 * copies the saved one, so loading has to come before that read. The fastest-host picks consider
 * active hosts only, while bestHttpHost can fall back to others. setCurrentHost switches the host,
 * keeps the cached flavour in step and reports through hostEffects(). Nothing here locks the
 * state, so its users have to share one thread.
 */
#include "api/api_host_state.h"

#include "api/api_host_effects.h"
#include "api/config_consts.h"
#include "platform/builtin_config.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {
// The optional members tell "not set yet" from "empty": an active list copied while the saved one
// was empty stays empty and is not copied again.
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
        // A host counts only with status 1 and a place in the active list, however short its
        // duration.
        if (r.status != 1 || !active.contains(host))
            continue;
        if (tcpOnly && r.protocol != QLatin1String("korv"))
            continue;
        // The strict comparison keeps the host visited first when two durations are equal.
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
    // A host recorded again keeps its place and only its record is replaced, so m_order has no
    // duplicates and names the same hosts as m_records.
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
    // Before a host is set the empty one is used, which gives the API version. The result is
    // cached until the host changes or recomputeApiFlavour runs.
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
    // The waiters are taken out before they run, so each runs once and a callback may call
    // whenAppContextReady without disturbing this loop. Such a nested registration runs at once,
    // as the flag is already set.
    std::vector<std::function<void()>> waiters;
    waiters.swap(state().readyWaiters);
    for (auto &waiter : waiters)
        waiter();
}

void whenAppContextReady(std::function<void()> callback)
{
    // When the context is ready the callback runs before this function returns, so the caller's
    // own state must be in order by then.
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
    // Later changes to the saved list don't reach this copy: after [a, b] was copied, merging c
    // leaves the active list at [a, b]. The returned reference lets callers change it directly.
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
    // The prefix test also covers https and is case-sensitive. Any other non-empty host counts as
    // "korv".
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
    // Setting the same host again reports nothing and leaves the flavour alone.
    if (host == s.currentHost)
        return;
    // Host and flavour are stored before the effects run, so code called from there reads the new
    // values. The in-list flag is not touched here; updateHostInList does that.
    s.currentHost = host;
    s.flavour = protocolOfHost(host);
    hostEffects().hostChosen(host);
}

void recomputeApiFlavour()
{
    // Needed when the API version changes under an unchanged host, a case in which setCurrentHost
    // returns early.
    state().flavour = protocolOfHost(state().currentHost);
}

void updateHostInList(const std::optional<QString> &host)
{
    // Without a host the current one is checked. The result is reported even when it did not
    // change, unlike with setHostInList.
    const QString h = host.value_or(currentApiHost());
    state().inList = activeHosts().contains(h);
    hostEffects().hostInListChanged(state().inList);
}

namespace {
// What the ranking reads of a host's record; a missing record counts as 0.
struct ProbeRank
{
    int status = 0;
    qint64 duration = 0;
};

ProbeRank rankOf(const QString &host)
{
    const std::optional<ProbeRecord> record = probeResults().value(host);
    return record ? ProbeRank { record->status, record->duration } : ProbeRank {};
}

// Negative when a comes first: the higher status wins, then the shorter duration. With status 1 on
// both sides 80 beats 120, and status 1 with 900 still beats a missing record.
int compareRanks(const ProbeRank &a, const ProbeRank &b)
{
    if (a.status != b.status)
        return a.status > b.status ? -1 : 1;
    // Durations are ignored at status 0, so hosts without a record tie with one another.
    if (a.status == 0 || a.duration == b.duration)
        return 0;
    return a.duration < b.duration ? -1 : 1;
}
} // namespace

int compareProbes(const QString &a, const QString &b)
{
    return compareRanks(rankOf(a), rankOf(b));
}

QStringList &sortHostsByProbe(QStringList &hosts)
{
    // Each record is looked up once, not at every comparison.
    struct Ranked
    {
        ProbeRank rank;
        qsizetype index;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(size_t(hosts.size()));
    for (qsizetype i = 0; i < hosts.size(); ++i)
        ranked.push_back(Ranked { rankOf(hosts.at(i)), i });
    // The stable sort keeps the given order among ties. With no record for a, 120 for b and 80 for
    // c, both at status 1, [a, b, c] becomes [c, b, a].
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const Ranked &a, const Ranked &b) { return compareRanks(a.rank, b.rank) < 0; });
    // The indexes point into hosts, so the list is replaced only after the new one is complete.
    QStringList sorted;
    sorted.reserve(hosts.size());
    for (const Ranked &r : ranked)
        sorted << hosts.at(r.index);
    hosts = std::move(sorted);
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
    // An earlier pick is kept while it is active, even if a faster host has been probed since.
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
    // An active host wins over a faster one outside the list: active at 300 is taken before
    // inactive at 90. If neither exists, the earlier pick stays, which may be none.
    if (inActive)
        s.webContent = inActive;
    else if (overall)
        s.webContent = overall;
    return s.webContent;
}

bool mergeHubText(const QString &text, QStringList &list, bool sortByProbe)
{
    if (text.isEmpty())
        return false;
    // Empty parts ("a||b", a trailing "|") are never hosts; they are dropped.
    const QStringList parts = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const QSet<QString> before(list.begin(), list.end());
    // The merged set is the parts and the list together: it differs from
    // the list's set exactly when some part is new.
    if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return before.contains(part); }))
        return false;
    // New parts go ahead of the old entries and the first occurrence counts: "c|a" merged into [a,
    // b] gives [c, a, b].
    QStringList merged;
    merged.reserve(parts.size() + list.size());
    QSet<QString> seen;
    seen.reserve(parts.size() + list.size());
    const auto add = [&](const QString &host) {
        // The set grows only for a host not seen yet, which saves a separate lookup.
        const qsizetype count = seen.size();
        seen.insert(host);
        if (seen.size() != count)
            merged << host;
    };
    for (const QString &part : parts)
        add(part);
    for (const QString &entry : list)
        add(entry);
    // Probe ranks then decide, and the merged order remains only among ties.
    if (sortByProbe)
        sortHostsByProbe(merged);
    list = std::move(merged);
    return true;
}

QCoro::Task<void> mergeConfigHubs()
{
    // Keys and lists named first: no temporaries inside a co_await expression.
    const QString hostKey = QStringLiteral("hostList");
    const QString needleKey = QStringLiteral("needleList");
    if (mergeHubText(configValue(QStringLiteral("hub_domains")), savedHosts(), true)) {
        // A copy, because the saved list can change while the store is suspended and storeList
        // takes a reference. The store is skipped when the merge added nothing.
        const QStringList hosts = savedHosts();
        co_await hostEffects().storeList(hostKey, hosts);
    }
    if (mergeHubText(configValue(QStringLiteral("hub_needles")), needleUrls(), false)) {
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
    // A stored list replaces the one in memory, while a missing or empty one leaves it as it is.
    // Both loads finish before either list is assigned.
    if (hosts && !hosts->isEmpty())
        savedHosts() = *hosts;
    if (needles && !needles->isEmpty())
        needleUrls() = *needles;
}

void resetApiHostStateForTests()
{
    // Waiters still queued are dropped without being called, and the active lists will be copied
    // anew at their next read.
    state() = HostState {};
}
