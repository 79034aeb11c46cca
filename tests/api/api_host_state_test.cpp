/*
 * Checks the process-wide state about servers: which host is current, how hosts rank by their
 * probe results, how host lists are merged and loaded, and when held-back work is released.
 * Because that state is global, the fixture resets it before and after each test and puts in a
 * recorder that notes chosen hosts and stands in for storage. Probe results are written by hand,
 * so each ranking follows from fixed numbers. One test runs without the fixture to see the real
 * effects, and cleans up after itself.
 */
#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "core/helpers.h"
#include "tests/api/recording_host_effects.h"
#include "tests/support/recorded_analytics.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {
class ApiHostStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        auto e = std::make_unique<RecordingHostEffects>();
        // The pointer is taken before the move, since e is empty afterwards and setHostEffects
        // owns the recorder.
        effects = e.get();
        setHostEffects(std::move(e));
    }
    void TearDown() override
    {
        // A null argument ends the use of the recorder and brings the real effects back. The
        // effects pointer must not be used after this.
        setHostEffects(nullptr);
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
    }
    // Writes a probe result by hand. The rankings below read status 1 as answered, 0 as still
    // pending and -1 as failed; the duration orders hosts that share an answered or a failed
    // status.
    static void probe(const QString &host, int status, qint64 duration, const char *protocol = "http")
    {
        probeResults().set(host, ProbeRecord { QDateTime::currentDateTimeUtc(), duration, status, protocol });
    }
    // Not owned; usable from SetUp until TearDown.
    RecordingHostEffects *effects = nullptr;
};

TEST_F(ApiHostStateTest, FlavourFollowsHostAndApiVersion)
{
    struct Case
    {
        const char *host;
        const char *version;
        const char *flavour;
    };
    // HTTP and HTTPS hosts, and an empty host, take the API version as their flavour. A tcp host
    // gives korv whatever the version is, and so does a host with a port but no scheme, as in
    // a.test:637.
    const Case cases[] = {
        { "https://a.test", "3", "3" },
        { "http://a.test:8080", "1", "1" },
        { "", "3", "3" },
        { "tcp://a.test:637", "1", "korv" },
        { "a.test:637", "3", "korv" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        ConfigConsts::setApiVersion(QString::fromLatin1(c.version));
        EXPECT_EQ(protocolOfHost(QString::fromLatin1(c.host)), QLatin1String(c.flavour));
    }
}

TEST_F(ApiHostStateTest, SwitchingToTheSameHostDoesNothing)
{
    setCurrentHost(QStringLiteral("tcp://127.0.0.1:637"));
    EXPECT_EQ(apiFlavour(), QLatin1String("korv"));
    setCurrentHost(QStringLiteral("tcp://127.0.0.1:637"));
    EXPECT_EQ(effects->chosen, QStringList { QStringLiteral("tcp://127.0.0.1:637") });
    // Leaving the TCP host moves the flavour from korv to 3, so it is worked out from the current
    // host and does not stick to the first one.
    setCurrentHost(QStringLiteral("https://127.0.0.1:1"));
    EXPECT_EQ(apiFlavour(), QLatin1String("3"));
    EXPECT_EQ(effects->chosen.size(), 2);
}

TEST(ApiHostEffectsReal, HostSwitchIsReportedToAnalyticsAndTheLogAttributes)
{
    resetApiHostStateForTests();
    resetLogAttributesForTests();
    // With null the real effects are in use, so the switch reaches the analytics and the log
    // attributes instead of the recorder.
    setHostEffects(nullptr);
    AnalyticsMemorySink *analytics = recordAnalytics();

    setCurrentHost(QStringLiteral("https://127.0.0.1:8443"));
    setCurrentHost(QStringLiteral("https://127.0.0.1:8443"));
    const QList<QPair<QString, QJsonObject>> events = recordedEvents(*analytics);
    ASSERT_EQ(events.size(), 1) << "the same host again logs nothing";
    EXPECT_EQ(events[0].first, QLatin1String("chosen_domain"));
    EXPECT_EQ(events[0].second, (QJsonObject { { "host", "https://127.0.0.1:8443" } }));
    EXPECT_EQ(commonLogAttributes().value("chosen_domain").toString(), "https://127.0.0.1:8443");

    // No fixture tears this test down, so the registry, the attributes and the host state are put
    // back here for the tests that follow.
    ServiceRegistry::instance().resetForTests();
    resetLogAttributesForTests();
    resetApiHostStateForTests();
}

TEST_F(ApiHostStateTest, RankingByProbeRecords)
{
    activeHosts() = { "h-ok-slow", "h-ok-fast", "h-pending", "h-failed", "tcp://t:1", "tcp://t:2" };
    probe("h-pending", 0, 0);
    probe("h-failed", -1, 5);
    probe("h-ok-slow", 1, 300);
    probe("h-ok-fast", 1, 100);
    // The two answered hosts lead by duration, 100 before 300. Pending and unknown hosts are equal
    // and keep their order from this list, and the failed one goes last although its duration of 5
    // is the smallest.
    QStringList hosts { "h-failed", "h-pending", "h-ok-slow", "h-ok-fast", "h-unknown" };
    sortHostsByProbe(hosts);
    EXPECT_EQ(hosts, (QStringList { "h-ok-fast", "h-ok-slow", "h-pending", "h-unknown", "h-failed" }));
    EXPECT_EQ(compareProbes("h-pending", "h-unknown"), 0);

    EXPECT_EQ(fastestHost(), QStringLiteral("h-ok-fast"));
    EXPECT_EQ(fastestTcpHost(), std::nullopt) << "no TCP host answered yet";
    probe("tcp://t:1", 1, 50, "korv");
    probe("tcp://t:2", 1, 50, "korv");
    EXPECT_EQ(fastestTcpHost(), QStringLiteral("tcp://t:1")) << "earliest entry wins a tie";
    // fastestHost looks at TCP and HTTP hosts alike, so 50 now beats the 100 of h-ok-fast.
    EXPECT_EQ(fastestHost(), QStringLiteral("tcp://t:1"));
}

TEST_F(ApiHostStateTest, BestHttpHostPrefersActiveAndKeepsItsCache)
{
    EXPECT_EQ(bestHttpHost(), std::nullopt);
    // Three answers that pull apart: the TCP host is fastest at 1 but is not an HTTP host, and the
    // one at 10 is not active, so the active one wins with 90.
    probe("https://gone", 1, 10);
    probe("https://active", 1, 90);
    probe("tcp://fast:1", 1, 1, "korv");
    activeHosts() = { "https://active" };
    EXPECT_EQ(bestHttpHost(), QStringLiteral("https://active"));
    activeHosts() = {};
    EXPECT_EQ(bestHttpHost(), QStringLiteral("https://gone")) << "fastest overall when none is active";
}

TEST_F(ApiHostStateTest, MergeConfigHubsStoresOnlyNewHostsAndDropsEmptyParts)
{
    savedHosts() = { "https://a", "https://b" };
    // Both hosts are known, only in another order. That is no change, so the saved order stays and
    // no write follows.
    ConfigConsts::set("hub_domains", "https://b|https://a");
    QCoro::waitFor(mergeConfigHubs());
    EXPECT_TRUE(effects->stored.isEmpty()) << "nothing new: nothing stored";

    probe("https://c", 1, 5);
    // Splitting at the bars gives empty parts at both ends and in the middle. What remains is c
    // and a; c is new, so the merged list is stored, with b, which the text lacks, at the end.
    ConfigConsts::set("hub_domains", "|https://c||https://a|");
    ConfigConsts::set("hub_needles", "https://n1");
    QCoro::waitFor(mergeConfigHubs());
    EXPECT_EQ(savedHosts(), (QStringList { "https://c", "https://a", "https://b" }));
    EXPECT_EQ(effects->stored.value("hostList"), savedHosts());
    EXPECT_EQ(effects->stored.value("needleList"), QStringList { "https://n1" });
    EXPECT_FALSE(savedHosts().contains(QString()));
}

TEST_F(ApiHostStateTest, MergeHubTextKeepsTextOrderThenTheListEachHostOnce)
{
    struct Case
    {
        const char *name;
        const char *text;
        QStringList list;
        bool sort;
        bool changed;
        QStringList after;
    };
    const QStringList ab { "a", "b" };
    // The list changes only if the text names a host it lacks; otherwise it stays exactly as it
    // was, repeats included. On a change the text comes first and the rest of the list follows,
    // each host once: |c|a||c|d| with a, b gives c, a, d, b.
    const Case cases[] = {
        { "empty text", "", ab, false, false, ab },
        { "only separators", "|||", ab, false, false, ab },
        { "nothing new, other order", "b|a|b", ab, false, false, ab },
        { "nothing new keeps the list's own repeats", "a", { "a", "b", "a" }, false, false,
            { "a", "b", "a" } },
        { "new host first, then the list", "c", ab, false, true, { "c", "a", "b" } },
        { "text order, each once, empty parts dropped", "|c|a||c|d|", ab, false, true,
            { "c", "a", "d", "b" } },
        { "repeats in the list go too once changed", "d", { "a", "b", "a", "c", "b" }, false, true,
            { "d", "a", "b", "c" } },
        { "into an empty list", "x|y|x", {}, false, true, { "x", "y" } },
        { "names differ by case", "A", ab, false, true, { "A", "a", "b" } },
        { "sorted by probe: answered by speed, pending in order, failed last", "p2|f|s|p1", { "fast", "p0" },
            true, true, { "fast", "s", "p2", "p1", "p0", "f" } },
        { "not sorted when not asked", "p2|f|s|p1", { "fast", "p0" }, false, true,
            { "p2", "f", "s", "p1", "fast", "p0" } },
    };
    // Serves the sorted row. Merging gives p2, f, s, p1, fast, p0; sorting puts fast (10) and s
    // (90) first, keeps p2, p1, p0 as they stand and moves f to the end. p2 and p0 have no record
    // and rank like the pending p1.
    probe("fast", 1, 10);
    probe("s", 1, 90);
    probe("f", -1, 5);
    probe("p1", 0, 0);
    for (const Case &c : cases) {
        // mergeHubText edits the list in place, so each row works on a copy and c.list stays as
        // written.
        QStringList list = c.list;
        EXPECT_EQ(mergeHubText(QString::fromLatin1(c.text), list, c.sort), c.changed) << c.name;
        EXPECT_EQ(list, c.after) << c.name;
    }
}

TEST_F(ApiHostStateTest, SortByProbeIsStableAndRanksFailuresByDuration)
{
    probe("ok-a", 1, 50);
    probe("ok-b", 1, 50);
    probe("ok-c", 1, 20);
    probe("bad-slow", -1, 900);
    probe("bad-fast", -1, 100);
    // The duration of 70 must not count while the host is pending: it ties with none, which has no
    // record, and stays behind it as in the input.
    probe("pending", 0, 70);
    QStringList hosts { "bad-slow", "none", "ok-a", "pending", "bad-fast", "ok-b", "ok-c" };
    sortHostsByProbe(hosts);
    EXPECT_EQ(hosts, (QStringList { "ok-c", "ok-a", "ok-b", "none", "pending", "bad-fast", "bad-slow" }));
}

TEST_F(ApiHostStateTest, LoadHostListsTakesOnlyNonEmptyLists)
{
    // With nothing stored yet, loading must not wipe the hosts already in memory.
    savedHosts() = { "https://keep" };
    QCoro::waitFor(loadHostLists());
    EXPECT_EQ(savedHosts(), QStringList { "https://keep" });
    EXPECT_TRUE(needleUrls().isEmpty());

    effects->stored.insert("hostList", { "https://x", "tcp://y:1" });
    effects->stored.insert("needleList", {});
    QCoro::waitFor(loadHostLists());
    EXPECT_EQ(savedHosts(), (QStringList { "https://x", "tcp://y:1" }));
    EXPECT_TRUE(needleUrls().isEmpty());
}
} // namespace

namespace {
// Work held back for a server runs once, at the next moment the app context
// is ready, and at once when it is ready already.
TEST_F(ApiHostStateTest, ReadinessWaitersRunOnceAtTheNextReadiness)
{
    int ran = 0;
    // The context is not ready after the reset, so the callback is kept and not run here.
    whenAppContextReady([&] { ++ran; });
    setAppContextReady(false);
    EXPECT_EQ(ran, 0);
    setAppContextReady(true);
    EXPECT_EQ(ran, 1);
    // A second turn to ready would run the callback again if it had stayed in the queue.
    setAppContextReady(false);
    setAppContextReady(true);
    EXPECT_EQ(ran, 1) << "a waiter runs once";
    // Nothing is queued this time: the context is ready, so the count rises to 2 before the call
    // returns.
    whenAppContextReady([&] { ++ran; });
    EXPECT_EQ(ran, 2);
}
} // namespace
