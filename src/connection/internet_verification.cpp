/*
 * Probes the configured hosts through the API client and keeps the outcome in m_internetStatus, 1
 * for an answer and -1 for none. verifyInternet() first gives the remembered best host a head
 * start, then walks the list with a stagger between starts. Successful probes set the status
 * through recordTestSuccess() and feed the table of best hosts that a later run starts from.
 * Overlapping runs are counted in m_runningVerifications, and the last one to end acts on a
 * failure.
 */
#include "connection/vpn_model.h"

#include "api/api_service.h"
#include "core/first_of.h"
#include "connection/internet_test_config.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"

#include <QCoroTimer>
#include <QElapsedTimer>

using namespace std::chrono_literals;

// Whether the internet answers through the tunnel.

namespace {
constexpr int kDefaultProxyPort = 9876;
} // namespace

QCoro::Task<> VpnModel::verifyAfterConnect()
{
    QPointer<VpnModel> self(this);
    co_await verifyInternet(true);
    // verifyInternet() leaves a failure alone while another run is still counted; this check
    // covers that case too after a connect.
    if (self && m_connected && m_internetStatus < 1 && InternetTestConfig::disconnectOnTestFailure())
        spawnGuarded(disconnect());
}

QCoro::Task<> VpnModel::probePreferred(
    QString host, std::shared_ptr<bool> answered, std::shared_ptr<FirstOf> done)
{
    // Built outside the co_await: this compiler destroys a lambda temporary
    // converted inside a co_await expression twice.
    const std::function<void()> callback = [answered] { *answered = true; };
    // The probe turns a failed request into an empty map, so the race is fired on failure too and
    // the caller need not wait for the deadline. The shared flag tells whether there was an
    // answer.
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
    // A forced run may overlap another; an unforced one gives way.
    if (!m_connected || (m_runningVerifications > 0 && !force))
        co_return;

    // Raised only after the early returns, so that the decrement near the end matches it.
    ++m_runningVerifications;
    auto answered = std::make_shared<bool>(false);
    try {
        const QStringList hosts = InternetTestConfig::testHosts();
        const QString key = hiveKey();
        // A remembered host counts only while it is still configured.
        const auto best = m_bestTestHosts.constFind(key);
        if (best != m_bestTestHosts.constEnd()
            && hosts.contains(best->value(QStringLiteral("host")).toString())) {
            const QVariant stored = best->value(QStringLiteral("duration"));
            bool isInt = false;
            const qlonglong ms = stored.toLongLong(&isInt);
            // A stored 180 waits 180 ms plus the grace. toLongLong() would also accept a double,
            // hence the type check: 180.0 gets the default plus the grace.
            const auto deadline
                = (isInt && stored.typeId() != QMetaType::Double ? std::chrono::milliseconds(ms)
                                                                 : m_timing.preferredHostDefault)
                + m_timing.preferredHostGrace;
            // Either the finished probe or the deadline ends the wait. A slow probe is not
            // cancelled; its late answer can still set the status.
            auto race = FirstOf::until(this);
            spawnGuarded(probePreferred(best->value(QStringLiteral("host")).toString(), answered, race));
            race->fireAfter(deadline);
            co_await FirstOf::Awaiter { race.get() };
            if (!self)
                co_return;
        }
        if (!*answered && isVerifiedConnected()) {
            setInternetStatus(-1);
            // The status drops at once, but this notice waits and is sent only if a verification
            // is still running by then. With the model as context, the timer does nothing once the
            // model is gone.
            QTimer::singleShot(m_timing.unverifiedNoticeDelay, this, [this] {
                if (m_runningVerifications > 0)
                    notifyListeners();
            });
        }
        if (m_connected && m_internetStatus < 1) {
            // The walk itself holds one count until every probe is started.
            auto walk = std::make_shared<ProbeWalk>();
            walk->allDone = FirstOf::until(this);
            walk->pending = 1;
            for (const QString &host : hosts) {
                // Looked at again in each round, because an answer or a disconnect may arrive
                // during the stagger.
                if (!m_connected || m_internetStatus > 0)
                    break;
                // The slot exists before its probe starts, and the probe writes by index, which
                // stays valid as later slots are added.
                walk->records.emplace_back();
                ++walk->pending;
                spawnGuarded(probeInto(host, walk, walk->records.size() - 1));
                auto stagger = FirstOf::until(this);
                stagger->fireAfter(m_timing.probeStagger);
                co_await FirstOf::Awaiter { stagger.get() };
                if (!self)
                    co_return;
            }
            // With three probes started, pending is 4. If two have ended it is 2 and drops to 1,
            // so the walk waits and the last probe fires allDone. If all have ended it drops from
            // 1 to 0 and waiting would never finish, as no probe is left to fire.
            if (--walk->pending > 0)
                co_await FirstOf::Awaiter { walk->allDone.get() };
            const QList<QVariantMap> records(walk->records.begin(), walk->records.end());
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
                // The stored entry may be this walk's first success, put there by
                // recordTestSuccess(). With 120 stored and records of 120 and 90, only the 90 is
                // chosen; if nothing is faster, the entry stays.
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
        // An exception falls through to the decrement; without it the count would stay raised and
        // later unforced runs would be turned away.
        if (!self)
            co_return;
    }
    --m_runningVerifications;
    // While another run is counted, the verdict is left to it.
    if (m_connected && m_internetStatus <= 0 && m_runningVerifications == 0) {
        if (InternetTestConfig::disconnectOnTestFailure()) {
            spawnGuarded(disconnect());
        } else {
            setInternetStatus(-1);
            notifyListeners();
        }
    }
}

QCoro::Task<> VpnModel::probeInto(QString host, std::shared_ptr<ProbeWalk> walk, std::size_t slot)
{
    // Built outside the co_await (see probePreferred).
    const std::function<void()> noCallback;
    QCoro::Task<QVariantMap> probe = probeTestHost(host, noCallback);
    try {
        // The shared pointer keeps slot and counter alive even after verifyInternet() has
        // returned.
        walk->records[slot] = co_await std::move(probe);
    } catch (...) {
        // A failed probe is an empty record; the walk still counts it done.
    }
    if (--walk->pending == 0)
        walk->allDone->fire();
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
    // A model that is gone is reported like a failure, since recordTestSuccess() uses its members.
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
    // Only a success that lifts the status to 1 replaces the table entry here; later ones just
    // return their record for the comparison in verifyInternet().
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
    // Without retries, the measured duration covers a single attempt.
    options.retries = 0;
    options.proxyRule = proxyRule;
    options.timeout = timeout;
    const QJsonObject reply = co_await ApiService::instance().get(url, false, false, true, options);
    // Either key counts as an answer; its content is not looked at.
    co_return reply.contains(QStringLiteral("data")) || reply.contains(QStringLiteral("rawResponse"));
}

QString VpnModel::helperProxyRule()
{
    return QStringLiteral("PROXY 127.0.0.1:%1")
        .arg(BuiltinConfig::integer(QStringLiteral("tunnel_proxy_port"), kDefaultProxyPort));
}
