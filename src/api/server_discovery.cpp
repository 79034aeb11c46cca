/*
 * Finds an API host that answers and keeps the host lists current. discoverHosts() walks its
 * sources in order, probes the hosts of one source together and stops once the app context is
 * ready; it then reports the failures and takes new lists from the server's reply. A probe result
 * holds "mark" on success, or "host" and any error details on failure. Probes started by one
 * probeHosts() call share a Choice that decides which host becomes current, while a RunState
 * gathers failures across the sources. The current host, the lists and the readiness flag are
 * shared with the rest of the app.
 */
#include "api/server_discovery.h"

#include "api/api_exception.h"
#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/api_user_token.h"
#include "api/fallback_pages.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/traced_exception.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// State that outlives a single run. An empty lastDiscoveryAt means that neither a run nor a read
// of it has happened since the start or the last reset.
struct DiscoveryState
{
    std::optional<QDateTime> lastDiscoveryAt;
    std::chrono::milliseconds sourceTimeout = ServerDiscovery::kSourceProbeTimeout;
    std::chrono::milliseconds defaultTimeout = ServerDiscovery::kDefaultProbeTimeout;
    QJsonObject failedAdUnitIds;
};

DiscoveryState &state()
{
    static DiscoveryState s;
    return s;
}

// What one run collects: every failure in order, and the failed hosts'
// maps without repeats (adoptReportedHubs adds to it after the run).
struct RunState
{
    // Repeats stay in this list because groupFailures() counts them.
    QList<QJsonObject> failures;
    QList<QJsonObject> failed;
    // Set once a page source has been read, so that a later one can leave out the addresses
    // already used.
    bool pageSourceRead = false;

    QSet<QString> failedHosts() const
    {
        QSet<QString> hosts;
        for (const QJsonObject &f : failed)
            hosts.insert(f.value(QStringLiteral("host")).toString());
        return hosts;
    }
    void addFailures(const QList<ProbeResult> &results)
    {
        for (const ProbeResult &r : results) {
            if (!r || r->contains(QStringLiteral("mark")) || !r->value(QStringLiteral("host")).isString())
                continue;
            failures.append(*r);
            // Whole maps are compared, so one host that fails in two different ways appears twice
            // here but once in failedHosts().
            if (!failed.contains(*r))
                failed.append(*r);
        }
    }
};

// The choice of one probeHosts call.
struct Choice
{
    // The order counts: an answer from the last host can end the wait for a TCP host.
    QStringList hosts;
    std::function<void()> onFound;
    bool pinned = false;
    bool evenIfReady = true;
    // Empty until a host is taken; after that, later answers change nothing.
    QString chosen;
    // The first host outside "korv" to answer while a TCP host is still hoped for.
    std::optional<QString> httpFallback;
    // Probes not yet finished; the one that brings it to 0 runs onProbesDone().
    int pending = 0;
};

// The write is started but not awaited, so callers put the list in its final order first.
void storeSavedHosts()
{
    spawnGuarded(hostEffects().storeList(QStringLiteral("hostList"), savedHosts()));
}

void chooseHost(Choice &choice, const QString &host)
{
    choice.chosen = host;
    setCurrentHost(host);
}

// After the answer that chose a host: the host is ready, stored, announced.
void settleChoice(Choice &choice, const QString &answering)
{
    // Reached also when an answer has only been noted as a fallback. An app without a host then
    // gets this one for the time being, so that readiness does not come with an empty host.
    if (currentApiHost().isEmpty())
        setCurrentHost(answering);
    setAppContextReady(true);
    updateHostInList();
    // No choice yet: the context is ready, but saving and onFound wait until a host is really
    // chosen.
    if (choice.chosen.isEmpty())
        return;
    // A pinned host stays out of the saved list, and one already saved causes no new write.
    if (!choice.pinned && !savedHosts().contains(currentApiHost())) {
        savedHosts().append(currentApiHost());
        sortHostsByProbe(savedHosts());
        storeSavedHosts();
    }
    if (choice.onFound)
        choice.onFound();
}

void onProbeAnswer(Choice &choice, const QString &host, const ProbeResult &result)
{
    // The first choice stands. A result without "mark" is a failure, which addFailures() handles
    // once the probes have been awaited.
    if (!choice.chosen.isEmpty() || !result || !result->contains(QStringLiteral("mark")))
        return;
    // Without evenIfReady, a probe may only fill a gap: it does not displace a host that works
    // already.
    if (!choice.evenIfReady && appContextReady())
        return;
    bool choseNow = false;
    if (preferTcpHosts()) {
        if (protocolOfHost(host) == QLatin1String("korv")) {
            chooseHost(choice, host);
            choseNow = true;
        } else if (!choice.httpFallback) {
            choice.httpFallback = host;
        }
    } else {
        chooseHost(choice, host);
        choseNow = true;
    }
    // The last host in the list closes the wait when it answers, even if earlier ones are still
    // out. With preferTcpHosts, evenIfReady and the https hosts h1, h2, h3, an answer from h2 is
    // noted as the fallback; when h3 then answers, h2 is chosen.
    if (!choseNow && !choice.hosts.isEmpty() && host == choice.hosts.last())
        chooseHost(choice, choice.httpFallback.value_or(host));
    settleChoice(choice, host);
}

// When no TCP host answered under preferTcpHosts and the last host of the
// list did not answer either, the first https host that did answer is taken
// once every probe has ended, so the caller still learns of a ready host.
void onProbesDone(Choice &choice)
{
    if (!choice.chosen.isEmpty() || !choice.httpFallback)
        return;
    chooseHost(choice, *choice.httpFallback);
    settleChoice(choice, *choice.httpFallback);
}

// The coroutine holds its own reference to the choice, which must live until the last probe ends,
// long after probeHosts() has returned.
QCoro::Task<ProbeResult> probeForChoice(
    std::shared_ptr<Choice> choice, QString host, std::optional<std::chrono::milliseconds> timeout)
{
    // The callback is a named local: temporaries with destructors inside a
    // co_await expression are not safe with this compiler.
    ProbeAnswer onAnswer = [choice, host](const ProbeResult &r) { onProbeAnswer(*choice, host, r); };
    QCoro::Task<ProbeResult> probe = ServerDiscovery::probeHost(host, std::move(onAnswer), timeout);
    const ProbeResult result = co_await std::move(probe);
    // probeHost() has already run the callback by now, so onProbesDone() sees the effect of this
    // last answer as well.
    if (--choice->pending == 0)
        onProbesDone(*choice);
    co_return result;
}

// Keeps the first occurrence of each text in order, so "a", "", "b", "a" gives "a", "b". A value
// that is not an array gives an empty list, which callers read as "no change".
QStringList uniqueTexts(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray()) {
        const QString text = jsonText(v);
        if (!text.isEmpty() && !out.contains(text))
            out << text;
    }
    return out;
}

// Appends one entry per failure, null included, so that the columns built by failureLists() line
// up: index i means the same failure in each.
QJsonArray failureColumn(
    const QList<QJsonObject> &failed, const std::function<QJsonValue(const QJsonObject &)> &f)
{
    QJsonArray column;
    for (const QJsonObject &failure : failed)
        column.append(f(failure.value(QStringLiteral("error")).toObject()));
    return column;
}

QJsonObject failureLists(const QList<QJsonObject> &failed)
{
    QJsonArray hosts;
    for (const QJsonObject &failure : failed)
        hosts.append(failure.value(QStringLiteral("host")));
    // Makes a reader for one member of "raw". If "raw" is not an object, its whole text is used
    // whichever key was asked for; anything missing becomes null to hold its place in the column.
    // The key is captured by value because the reader outlives this call.
    auto rawPart = [](const QString &key) {
        return [key](const QJsonObject &error) -> QJsonValue {
            const QJsonValue raw = error.value(QStringLiteral("raw"));
            if (raw.isObject())
                return raw.toObject().value(key).isUndefined() ? QJsonValue() : raw.toObject().value(key);
            return raw.isUndefined() || raw.isNull() ? QJsonValue() : QJsonValue(jsonText(raw));
        };
    };
    return {
        { QStringLiteral("hub_invalid"), hosts },
        { QStringLiteral("msg"), failureColumn(failed, rawPart(QStringLiteral("text"))) },
        { QStringLiteral("error_type"), failureColumn(failed, rawPart(QStringLiteral("type"))) },
        { QStringLiteral("error_code"),
            failureColumn(failed,
                [](const QJsonObject &error) -> QJsonValue {
                    const QJsonValue code = error.value(QStringLiteral("error_code"));
                    if (code.isUndefined() || code.isNull())
                        return QJsonValue();
                    return jsonText(code);
                }) },
    };
}

// The entries are hosts or page addresses, depending on the kind of source, and go out under
// "invalid_hosts" either way.
void reportSource(ApiService &api, const QString &name, const QStringList &entries)
{
    api.sendRemoteLog(QStringLiteral("domain_error_group"),
        { { QStringLiteral("message"), QStringLiteral("Group domains failed: ") + name },
            { QStringLiteral("invalid_hosts"), QJsonArray::fromStringList(entries) } });
}

// Runs detached after the report, hence the parameters by value and the shared run. It tries to
// move from a host the server no longer names to one of those it does.
QCoro::Task<> adoptReportedHubs(QStringList list, bool pinned, std::shared_ptr<RunState> run)
{
    const QSet<QString> failedHosts = run->failedHosts();
    QStringList hosts;
    for (const QString &host : list) {
        if (!failedHosts.contains(host))
            hosts << host;
    }
    // The host list is passed even when empty, so probeHosts() does not fall back to the active
    // hosts. With evenIfReady true, an answer can replace the current host although the context is
    // ready.
    PendingProbes pending = ServerDiscovery::probeHosts({}, pinned, hosts, true);
    QList<ProbeResult> results;
    for (auto &probe : pending)
        results << co_await std::move(probe);
    run->addFailures(results);
    // Only when the current host is one of the reported hubs do the lists shrink to them.
    // Otherwise the previous host, appended by sendFailureReport(), stays in play.
    if (list.contains(currentApiHost())) {
        activeHosts() = list;
        savedHosts() = list;
        sortHostsByProbe(savedHosts());
        storeSavedHosts();
    }
}

// Sends the run's failures and applies the lists in the reply. If the report fails, the lists and
// the current host are left as they were.
QCoro::Task<> sendFailureReport(ApiService &api, bool pinned, std::shared_ptr<RunState> run)
{
    QJsonObject params = failureLists(run->failed);
    const QString token = apiUserToken();
    if (!token.isEmpty())
        params.insert(QStringLiteral("token"), token);

    QJsonObject data;
    try {
        QCoro::Task<QJsonObject> report = ServerDiscovery::reportHubFailures(api, params);
        data = co_await std::move(report);
    } catch (...) {
        debugLog(QStringLiteral("Hub report failed: ") + TracedException::textOf(std::current_exception()));
        co_return;
    }

    const QStringList hub = uniqueTexts(data.value(QStringLiteral("hub")));
    const QStringList needle = uniqueTexts(data.value(QStringLiteral("needle")));
    if (!needle.isEmpty()) {
        activeNeedleUrls() = needle;
        needleUrls() = needle;
        spawnGuarded(hostEffects().storeList(QStringLiteral("needleList"), needle));
    }
    if (!hub.isEmpty()) {
        activeHosts() = hub;
        updateHostInList();
        // The current host was dropped by the new list and is not pinned, so a measured one is
        // sought at once. If fastestHost() has none to offer, the current host stays and the
        // fallback at the end of this function applies.
        if (!hostInList() && !pinned) {
            if (const auto fastest = fastestHost()) {
                setCurrentHost(*fastest);
                updateHostInList();
                // A TCP host, if there is one, overrides the fastest host just set.
                // updateHostInList() follows each change so that the check below sees the flag for
                // the final host.
                if (preferTcpHosts() && apiFlavour() != QLatin1String("korv")) {
                    if (const auto tcp = fastestTcpHost()) {
                        setCurrentHost(*tcp);
                        updateHostInList();
                    }
                }
            }
        }
    }
    // With current host a and hubs b and c, fastestHost() giving b leads here and b and c are
    // saved. Without a fastest host, a is appended to them below and b and c are probed in the
    // background.
    if (hostInList() || pinned) {
        savedHosts() = activeHosts();
        sortHostsByProbe(savedHosts());
        storeSavedHosts();
        co_return;
    }
    // The server no longer names the current host: keep it in play until one
    // of the new hosts answers.
    setHostInList(true);
    activeHosts().append(currentApiHost());
    savedHosts() = activeHosts();
    sortHostsByProbe(savedHosts());
    storeSavedHosts();
    // Not awaited, so discoverHosts() can finish while the new hosts are still being probed. An
    // empty hub list leaves nothing to probe.
    if (!hub.isEmpty())
        spawnGuarded(adoptReportedHubs(hub, pinned, run));
}

// Condenses the failures to one per error code, in order of first appearance, with the group's
// size added to the message. Codes 1, 1, 2 with messages "X", "X", "Y" give "X2" and "Y1"; three
// failures that all share one code give plain "X".
QList<QJsonObject> groupFailures(const QList<QJsonObject> &failures)
{
    // The hash has no order of its own, so the codes are also listed as they appear.
    QStringList order;
    QHash<QString, QList<QJsonObject>> groups;
    for (const QJsonObject &failure : failures) {
        const QJsonValue error = failure.value(QStringLiteral("error"));
        if (!error.isObject() || !error.toObject().contains(QStringLiteral("message"))
            || error.toObject().value(QStringLiteral("message")).isNull())
            continue;
        const QJsonValue codeValue = error.toObject().value(QStringLiteral("error_code"));
        const QString code
            = codeValue.isUndefined() || codeValue.isNull() ? QStringLiteral("9500") : jsonText(codeValue);
        if (!groups.contains(code))
            order << code;
        groups[code] << failure;
    }
    QList<QJsonObject> out;
    for (const QString &code : order) {
        const QList<QJsonObject> &group = groups.value(code);
        QJsonObject first = group.first();
        // The comparison is with the full input, skipped failures included: two alike beside one
        // without a message still give a count of 2.
        if (group.size() != failures.size()) {
            QJsonObject error = first.value(QStringLiteral("error")).toObject();
            error.insert(QStringLiteral("message"),
                jsonText(error.value(QStringLiteral("message"))) + QString::number(group.size()));
            first.insert(QStringLiteral("error"), error);
        }
        out << first;
    }
    return out;
}

// A late rescue by the host from the settings. It makes the host current and the context ready but
// neither saves it nor calls onFound.
void onStoredHostAnswer(const QString &host, const ProbeResult &result)
{
    if (!result || !result->contains(QStringLiteral("mark")))
        return;
    setCurrentHost(host);
    setAppContextReady(true);
    updateHostInList();
}

} // namespace

QDateTime ServerDiscovery::lastDiscoveryAt()
{
    auto &s = state();
    // The first read starts the clock. A first discoverHosts() call with a positive minInterval
    // therefore returns without probing, as the interval counts from that moment.
    if (!s.lastDiscoveryAt)
        s.lastDiscoveryAt = Clock::now();
    return *s.lastDiscoveryAt;
}

std::chrono::milliseconds ServerDiscovery::sourceProbeTimeout()
{
    return state().sourceTimeout;
}

std::chrono::milliseconds ServerDiscovery::defaultProbeTimeout()
{
    return state().defaultTimeout;
}

std::chrono::milliseconds ServerDiscovery::probeTimeout(std::optional<std::chrono::milliseconds> asked)
{
    // Once the context is ready the requested timeout is ignored; it only applies while no host
    // works.
    return appContextReady() ? defaultProbeTimeout() : asked.value_or(defaultProbeTimeout());
}

void ServerDiscovery::setTimeoutsForTests(
    std::chrono::milliseconds source, std::chrono::milliseconds fallback)
{
    state().sourceTimeout = source;
    state().defaultTimeout = fallback;
}

DiscoveryEvents &ServerDiscovery::events()
{
    // Allocated once and not destroyed at exit, so a probe that ends late still has an object to
    // emit from.
    static DiscoveryEvents *events = new DiscoveryEvents;
    return *events;
}

QJsonObject &ServerDiscovery::failedAdUnitIds()
{
    // A reference for callers to fill; reportHubFailures() sends the contents along when there are
    // any.
    return state().failedAdUnitIds;
}

void ServerDiscovery::resetForTests()
{
    state() = DiscoveryState {};
}

QCoro::Task<ProbeResult> ServerDiscovery::probeHost(
    QString host, ProbeAnswer onAnswer, std::optional<std::chrono::milliseconds> timeout)
{
    ApiService &api = ApiService::instance();
    // The service belongs to the app's graph, which may go while the ping
    // waits; the probe's own record still ends.
    QPointer<ApiService> service(&api);
    const QDateTime start = Clock::now();
    const QString protocol
        = protocolOfHost(host) == QLatin1String("korv") ? QStringLiteral("korv") : QStringLiteral("http");
    // Status 0 marks a running probe. The start time also identifies it, which the check after the
    // ping relies on.
    probeResults().set(host, ProbeRecord { start, 0, 0, protocol });

    QJsonObject reply;
    try {
        QCoro::Task<QJsonValue> ping = api.ping(host, probeTimeout(timeout));
        const QJsonValue data = co_await std::move(ping);
        reply = data.toObject();
        const QString country = jsonText(reply.value(QStringLiteral("country_code")));
        if (!country.isEmpty())
            Q_EMIT events().pingCountry(country);
    } catch (const ApiException &e) {
        // An API failure keeps its details under "error". Other exceptions are logged and leave an
        // empty reply, so the result then holds the host alone.
        reply = { { QStringLiteral("error"), e.errorMap() } };
    } catch (...) {
        debugLog(QStringLiteral("Probe of ") + host + QStringLiteral(" failed: ")
            + TracedException::textOf(std::current_exception()));
        reply = {};
    }

    try {
        // If a newer probe of this host began during the wait, the record has another start time
        // and this probe's duration must not overwrite it.
        if (auto record = probeResults().value(host); record && record->start == start) {
            record->duration = start.msecsTo(Clock::now());
            record->status = 1;
            probeResults().set(host, *record);
        }
        debugLog(QVariantList { host + QStringLiteral(" response"), reply.toVariantMap() });

        QJsonObject result = reply;
        // A reply without "mark" counts as a failure even if the ping raised nothing. The host is
        // added because addFailures() ignores results that lack it.
        if (!reply.contains(QStringLiteral("mark"))) {
            result = QJsonObject { { QStringLiteral("host"), host } };
            for (auto it = reply.begin(); it != reply.end(); ++it)
                result.insert(it.key(), it.value());
            if (result.value(QStringLiteral("error")).isObject()) {
                QJsonObject error = result.value(QStringLiteral("error")).toObject();
                // groupFailures() skips errors without a message, so a translated default keeps
                // this one in the list.
                if (!error.contains(QStringLiteral("message"))) {
                    error.insert(QStringLiteral("message"), translated(QStringLiteral("error_9500")));
                    result.insert(QStringLiteral("error"), error);
                }
            }
            if (auto record = probeResults().value(host)) {
                record->status = -1;
                probeResults().set(host, *record);
            }
            if (service)
                service->sendRemoteLog(QStringLiteral("domain_error_single"),
                    { { QStringLiteral("message"), QStringLiteral("Single Domain Failed: ") + host },
                        { QStringLiteral("reason"),
                            result.value(QStringLiteral("error"))
                                .toObject()
                                .value(QStringLiteral("reason")) } });
        }
        // Called before the awaiting coroutine gets the result. It sits inside the try block, so
        // an exception from it is logged and turns the result into none.
        if (onAnswer)
            onAnswer(result);
        co_return result;
    } catch (...) {
        debugLog(QStringLiteral("Handling the probe of ") + host + QStringLiteral(" failed: ")
            + TracedException::textOf(std::current_exception()));
        co_return std::nullopt;
    }
}

// Starts the probes side by side and hands them back for the caller to await. Without a host list
// the active hosts are probed.
PendingProbes ServerDiscovery::probeHosts(std::function<void()> onFound, bool pinned,
    std::optional<QStringList> hosts, bool evenIfReady, std::optional<std::chrono::milliseconds> timeout)
{
    auto choice = std::make_shared<Choice>();
    choice->hosts = hosts.value_or(activeHosts());
    choice->onFound = std::move(onFound);
    choice->pinned = pinned;
    choice->evenIfReady = evenIfReady;
    // Set to the full count before the first probe starts; otherwise a probe that ends at once
    // could bring it to 0 too early.
    choice->pending = int(choice->hosts.size());
    PendingProbes pending;
    // A copy: a probe that answers at once may change the lists.
    const QStringList list = choice->hosts;
    for (const QString &host : list)
        pending.push_back(probeForChoice(choice, host, timeout));
    return pending;
}

QCoro::Task<QJsonObject> ServerDiscovery::reportHubFailures(ApiService &api, QJsonObject parameters)
{
    const DeviceContext &device = AppValues::deviceContext();
    parameters.insert(QStringLiteral("device_model"), device.deviceModel);
    parameters.insert(QStringLiteral("device_os_version"), AppValues::osVersion());
    // Left out when empty, so the server receives the key only with content.
    if (const QJsonObject &failed = failedAdUnitIds(); !failed.isEmpty())
        parameters.insert(QStringLiteral("failed_admob_ids"), failed);
    ApiRequestOptions options;
    options.params = parameters;
    options.protocol = QStringLiteral("post");
    const QString path
        = pickApiPath(QStringLiteral("/api/v2/domain/report"), QStringLiteral("/api/v3/hub/report"));
    QCoro::Task<QJsonObject> request = api.request(path, options);
    const QJsonObject reply = co_await std::move(request);
    co_return okDataOf(reply);
}

// Tries the sources one after another until the context is ready. onAllFailed is reached only
// after the loop has run out, since success returns from inside it.
QCoro::Task<> ServerDiscovery::discoverHosts(std::function<void()> onFound, DiscoveryOptions options)
{
    const QDateTime now = Clock::now();
    if (options.minInterval && lastDiscoveryAt().addMSecs(options.minInterval->count()) > now)
        co_return;
    // Stamped before the probes start, so a second call with a minInterval is held off while this
    // run is still waiting.
    state().lastDiscoveryAt = now;

    ApiService &api = ApiService::instance();
    auto run = std::make_shared<RunState>();
    enum class Kind { Stored, Pages, Hosts };
    struct Source
    {
        QString name;
        Kind kind;
        QStringList entries;
    };
    // The order is the order of trial. The entries are copies taken now, so changes to the active
    // lists during the run do not alter the sources.
    const QList<Source> sources {
        { QStringLiteral("hub domains"), Kind::Stored, {} },
        { QStringLiteral("hub needles"), Kind::Pages, activeNeedleUrls() },
        { QStringLiteral("channel default app hub domains"), Kind::Hosts,
            channelDefaultHubs().value(AppValues::installChannel()) },
        { QStringLiteral("default app hub domains"), Kind::Hosts, defaultHubHosts() },
        { QStringLiteral("default app needles"), Kind::Pages, defaultNeedleUrls() },
    };

    for (qsizetype i = 0; i < sources.size(); ++i) {
        const Source &source = sources.at(i);
        const bool last = i == sources.size() - 1;
        // The last source gets no timeout of its own and so uses the default one.
        const std::optional<std::chrono::milliseconds> timeout
            = last ? std::nullopt : std::optional(sourceProbeTimeout());
        PendingProbes pending;
        bool started = false;

        // The stored source has no entries by design of this table and means the active hosts. A
        // later source that is empty probes them again only if no failure has been recorded so
        // far.
        if (source.entries.isEmpty()) {
            if (!run->failed.isEmpty())
                continue;
            pending = probeHosts(onFound, options.pinned, activeHosts(), true, timeout);
        } else if (source.kind == Kind::Hosts) {
            const QSet<QString> failedHosts = run->failedHosts();
            QStringList remaining;
            // Hosts that already failed in this run are not probed again. If that leaves none, the
            // source is reported as failed without a wait.
            for (const QString &host : source.entries) {
                if (!failedHosts.contains(host))
                    remaining << host;
            }
            if (remaining.isEmpty()) {
                reportSource(api, source.name, source.entries);
                continue;
            }
            for (const QString &host : remaining) {
                // Added before probing, so a host that answers is already among the active ones
                // when updateHostInList() runs.
                if (!activeHosts().contains(host))
                    activeHosts().append(host);
            }
            pending = probeHosts(onFound, options.pinned, remaining, false, timeout);
        } else {
            QStringList urls = source.entries;
            if (run->pageSourceRead) {
                // The addresses in activeNeedleUrls() were tried by the earlier page source, so
                // only new ones are read here.
                urls.removeIf([](const QString &url) { return activeNeedleUrls().contains(url); });
                if (urls.isEmpty()) {
                    reportSource(api, source.name, source.entries);
                    continue;
                }
            }
            const QSet<QString> tried = run->failedHosts();
            QCoro::Task<PendingProbes> read
                = FallbackPages::fetchNeedleHosts(urls, onFound, options.pinned, tried, timeout);
            pending = co_await std::move(read);
            run->pageSourceRead = true;
            if (pending.empty()) {
                reportSource(api, source.name, source.entries);
                continue;
            }
        }
        started = !pending.empty();

        QList<ProbeResult> results;
        // The source is judged once its slowest probe has ended. As they run together, the wait is
        // about the longest of them, not the sum.
        for (auto &probe : pending)
            results << co_await std::move(probe);
        run->addFailures(results);

        // Readiness from before the run does not count if the current host has failed; clearing it
        // makes the loop go on to the next source.
        if (run->failedHosts().contains(currentApiHost()))
            setAppContextReady(false);
        if (appContextReady()) {
            // Sent even when nothing failed, because the reply can bring new host and page lists.
            QCoro::Task<> report = sendFailureReport(api, options.pinned, run);
            co_await std::move(report);
            co_return;
        }
        // A source with no entries is reported only if it probed something; an empty stored list
        // leaves no entry in the log.
        if (!source.entries.isEmpty() || started)
            reportSource(api, source.name, source.entries);
    }

    if (!appContextReady()) {
        // Leaves a host in place to build URLs from, although it has not answered.
        if (currentApiHost().isEmpty() && !activeHosts().isEmpty())
            setCurrentHost(activeHosts().first());
        if (const auto stored = hostEffects().settingsHost(); stored && !stored->isEmpty()) {
            const QString host = *stored;
            // Not awaited, so its answer may make the context ready after onAllFailed has run. The
            // host is captured by value because this scope will be gone by then.
            spawnGuarded(probeHost(host, [host](const ProbeResult &r) { onStoredHostAnswer(host, r); }));
        }
        // Tied to no event switch: this one always goes out.
        api.sendRemoteLog({},
            { { QStringLiteral("invalid_hosts"), failureLists(run->failed) },
                { QStringLiteral("message"), QStringLiteral("All Domains failed") } });
        debugLog(QStringLiteral("No valid host, all heartbeat failed"));
    }
    if (options.onAllFailed && !(appContextReady() && hostInList()))
        options.onAllFailed(groupFailures(run->failures));
}
