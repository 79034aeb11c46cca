// Server discovery against fake hosts on loopback: sources in order, the
// first genuine answer, failure reports and the lists the server hands back.
#include "account/user_model.h"
#include "api/fallback_pages.h"
#include "app/app_root.h"
#include "core/user.h"
#include "platform/router_ready.h"
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/discovery_endpoints.h"
#include "tests/fake_service/fallback_endpoints.h"
#include "tests/fake_service/fallback_page_maker.h"

#include <QElapsedTimer>
#include <QScopeGuard>

using namespace std::chrono_literals;

namespace {

// Adds fallback pages to the shared fixture, served by one page host per test.
class Discovery : public DiscoveryFixture
{
protected:
    // Serves a page with a single block that names the hosts, and returns its address. The page
    // host is added on the first call and reused after that, so its request log covers the pages
    // of earlier calls too.
    QString page(const QString &path, const QStringList &hosts)
    {
        if (!pages)
            pages = fake.addHost();
        FakeFallbackPages::serve(pages, path, FallbackPageMaker::pageWithBlocks({ hosts }));
        return pages->httpBase() + path;
    }
    int pageReads(const QString &path) const { return pages ? int(pages->requestsTo(path).size()) : 0; }

    FakeHost *pages = nullptr;
};

// Five rounds, one per source. In round k only source k names the live host and the other sources
// name dead ones, so the run has to fail through the sources before k to reach it.
TEST_F(Discovery, EachSourceInTurnFindsTheHostWhenTheEarlierOnesFail)
{
    const char *names[]
        = { "stored hosts", "stored pages", "channel hosts", "built-in hosts", "built-in pages" };
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(names[k]);
        // resetAll() puts the time-outs back to 400 and 700 ms and the channel to korvinet, so the
        // longer time-outs and the seo channel are set after it.
        resetAll();
        // Dead hosts refuse at once, so long time-outs cost nothing here and
        // keep a slow first answer (cold start, loaded machine) in time.
        ServerDiscovery::setTimeoutsForTests(
            std::chrono::milliseconds(4000), std::chrono::milliseconds(4000));
        // resetAll() does not touch the fixture's own members: the count, the recorded lists and
        // the page host's request log outlive a round and are cleared here.
        found = 0;
        effects->stored.clear();
        if (pages)
            pages->clearRequests();
        AppValues::setInstallChannel(QStringLiteral("seo"));
        FakeHost *live = fake.addHost();
        // The live host for source k, a fresh dead address for the others. deadHost() counts its
        // port up on each call, so no two dead hosts are the same entry.
        auto pick = [&](int source) { return source == k ? live->httpBase() : deadHost(); };

        activeHosts() = { deadHost(), pick(0) };
        activeNeedleUrls() = { page(QStringLiteral("/stored/page.html"), { pick(1) }) };
        BuiltinConfig::setOverride(QStringLiteral("channel_default_hubs"),
            QJsonObject { { QStringLiteral("seo"), QJsonArray { deadHost(), pick(2) } } });
        useBuiltIn(QStringLiteral("default_hub_hosts"), { deadHost(), pick(3) });
        useBuiltIn(
            QStringLiteral("default_needle_urls"), { page(QStringLiteral("/notes/one.html"), { pick(4) }) });

        discover();

        EXPECT_EQ(found, 1);
        EXPECT_EQ(currentApiHost(), live->httpBase());
        EXPECT_TRUE(appContextReady());
        EXPECT_TRUE(hostInList());
        EXPECT_TRUE(effects->stored.value(QStringLiteral("hostList")).contains(live->httpBase()));
        // Pages are only read once the sources before them failed.
        EXPECT_EQ(pageReads(QStringLiteral("/stored/page.html")), k >= 1 ? 1 : 0);
        EXPECT_EQ(pageReads(QStringLiteral("/notes/one.html")), k >= 4 ? 1 : 0);
        // The run ends with the failure report to the host it found.
        ASSERT_EQ(live->requestsTo(QStringLiteral("/api/v3/hub/report")).size(), 1);
        const QJsonArray invalid = live->requestsTo(QStringLiteral("/api/v3/hub/report"))
                                       .first()
                                       .params.value("hub_invalid")
                                       .toArray();
        // Every dead host of the sources tried, the one beside the live host included.
        const int failedBefore[] = { 1, 2, 4, 6, 7 };
        // Stored hosts, stored page, channel hosts, built-in hosts and built-in page name 2, 1, 2,
        // 2 and 1 hosts. For k = 2 that is 2 + 1 dead hosts from the earlier sources and 1 beside
        // the live one, so 4; for k = 4 it is 2 + 1 + 2 + 2 = 7, as the last page names the live
        // host alone.
        EXPECT_EQ(invalid.size(), failedBefore[k]);
    }
}

TEST_F(Discovery, FirstStartWithNothingStoredProbesBuiltInHostsThenBuiltInPages)
{
    FakeHost *live = fake.addHost();
    FakeDiscovery::answerWithCountry(live, QStringLiteral("jp"));
    QStringList countries;
    const QMetaObject::Connection heard = QObject::connect(
        &ServerDiscovery::events(), &DiscoveryEvents::pingCountry, [&](const QString &c) { countries << c; });
    // The slot writes to a local list, while the events object does not belong to the test. The
    // guard is declared after the list and so runs before the list is destroyed, on an early
    // return too.
    const auto stopHearing = qScopeGuard([&] { QObject::disconnect(heard); });
    const QStringList builtIn { deadHost(), deadHost(), deadHost() };
    useBuiltIn(QStringLiteral("default_hub_hosts"), builtIn);
    pages = fake.addHost();
    FakeFallbackPages::serve(pages, QStringLiteral("/a.html"), FallbackPageMaker::pageWithoutBlock());
    FakeFallbackPages::serve(
        pages, QStringLiteral("/b.html"), FallbackPageMaker::pageWithBlocks({ { live->httpBase() } }));
    useBuiltIn(QStringLiteral("default_needle_urls"),
        { pages->httpBase() + "/a.html", pages->httpBase() + "/b.html" });

    discover();

    EXPECT_EQ(found, 1);
    EXPECT_EQ(currentApiHost(), live->httpBase());
    EXPECT_EQ(countries, QStringList { QStringLiteral("jp") });
    // A probe record holds 1 for a genuine answer, 0 while the probe is pending and -1 once it has
    // failed.
    for (const QString &host : builtIn)
        EXPECT_EQ(probeResults().value(host)->status, -1) << host.toStdString();
    EXPECT_EQ(pages->requestsTo("/a.html").size(), 1);
    const FakeRequest report = live->requestsTo(QStringLiteral("/api/v3/hub/report")).first();
    EXPECT_EQ(report.params.value("hub_invalid").toArray().size(), 3);
    EXPECT_EQ(report.params.value("error_code").toArray().size(), 3);
    EXPECT_TRUE(report.params.contains("device_model"));
}

TEST_F(Discovery, OnlyTheLastSourceWaitsTheLongerDefaultTimeOut)
{
    // The first value is the time-out of the earlier sources, the second the default. The 700 ms
    // page delay lies between 150 and 3000, so the same slowness fails the stored page and passes
    // the built-in one.
    ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(150), std::chrono::milliseconds(3000));
    FakeHost *storedLive = fake.addHost();
    FakeHost *builtInLive = fake.addHost();
    pages = fake.addHost();
    FakeFallbackPages::serve(pages, QStringLiteral("/stored.html"),
        FallbackPageMaker::pageWithBlocks({ { storedLive->httpBase() } }));
    FakeFallbackPages::serve(pages, QStringLiteral("/built-in.html"),
        FallbackPageMaker::pageWithBlocks({ { builtInLive->httpBase() } }));
    // Both pages answer well after the source time-out, well before the default.
    pages->addFault(FakeFault::delay(700).onPath(QStringLiteral("/stored.html")));
    pages->addFault(FakeFault::delay(700).onPath(QStringLiteral("/built-in.html")));
    // Also longer than 150 ms: finding this host shows that the probe, and not just the page read,
    // gets the default time-out.
    FakeDiscovery::delayPings(builtInLive, 400);
    activeNeedleUrls() = { pages->httpBase() + "/stored.html" };
    useBuiltIn(QStringLiteral("default_hub_hosts"), { deadHost() });
    useBuiltIn(QStringLiteral("default_needle_urls"), { pages->httpBase() + "/built-in.html" });

    discover();

    EXPECT_GE(pages->requestsTo(QStringLiteral("/stored.html")).size(), 1);
    EXPECT_TRUE(storedLive->requestsTo(QStringLiteral("/api/v3/ping")).isEmpty())
        << "the stored page is read with the source time-out";
    EXPECT_EQ(found, 1);
    EXPECT_EQ(currentApiHost(), builtInLive->httpBase())
        << "the last source's page read and probe wait the default time-out";
}

// Calls the probe and the page read directly with a time-out of 150 ms against answers that take
// 600 ms. With no host ready the 150 ms hold and both fail; with a host ready the 3000 ms default
// replaces them and both succeed.
TEST_F(Discovery, ProbesAndPageReadsWaitTheDefaultTimeOutOnceAHostIsReady)
{
    ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(150), std::chrono::milliseconds(3000));
    FakeHost *slow = fake.addHost();
    FakeDiscovery::delayPings(slow, 600);
    const QString url = page(QStringLiteral("/slow.html"), { slow->httpBase() });
    pages->addFault(FakeFault::delay(600).onPath(QStringLiteral("/slow.html")));
    const std::chrono::milliseconds given(150);
    for (const bool ready : { false, true }) {
        SCOPED_TRACE(ready ? "host ready" : "no host ready");
        setAppContextReady(ready);
        const ProbeResult probe = QCoro::waitFor(ServerDiscovery::probeHost(slow->httpBase(), {}, given));
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->contains(QStringLiteral("mark")), ready);
        EXPECT_EQ(probeResults().value(slow->httpBase())->status, ready ? 1 : -1);
        const QStringList hosts = QCoro::waitFor(FallbackPages::tryReadNeedlePage(url, given));
        EXPECT_EQ(hosts, ready ? QStringList { slow->httpBase() } : QStringList {});
    }
}

TEST_F(Discovery, FastestGenuineHostWinsWhileASlowerOneIsStillPending)
{
    FakeHost *slow = fake.addHost();
    FakeHost *fast = fake.addHost();
    // Far apart and well inside the probe time-out, so a loaded machine
    // keeps the order and the slow answer still counts.
    ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(4000), std::chrono::milliseconds(4000));
    FakeDiscovery::delayPings(slow, 1000);
    // The slow host stands first in the list, so the order of the list cannot explain the fast
    // one's win.
    useBuiltIn(QStringLiteral("default_hub_hosts"), { slow->httpBase(), fast->httpBase() });
    // Not one of the statuses -1, 0 and 1, so a callback that never ran shows up.
    int slowStatusAtFound = 99;
    QString hostAtFound;
    QElapsedTimer clock;
    clock.start();
    qint64 foundAfter = -1;

    // Called without discover(), because the state has to be sampled at the moment the host is
    // announced. By the time the run ends the slow probe has finished and its record reads 1.
    QCoro::waitFor(ServerDiscovery::discoverHosts([&] {
        ++found;
        slowStatusAtFound = probeResults().value(slow->httpBase())->status;
        hostAtFound = currentApiHost();
        foundAfter = clock.elapsed();
    }));

    EXPECT_EQ(found, 1);
    EXPECT_EQ(hostAtFound, fast->httpBase());
    EXPECT_EQ(slowStatusAtFound, 0) << "the slow probe was still pending";
    EXPECT_LT(foundAfter, 1000) << "found before the slow answer";
    // The run waited for the slow answer too; it only updated its record.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(probeResults().value(slow->httpBase())->status, 1);
    EXPECT_EQ(currentApiHost(), fast->httpBase());
    EXPECT_EQ(fastestHost(), fast->httpBase());
}

// A host that answers without the mark counts as failed, though the connection itself worked. As
// it answers first, a run that took any answer would choose it.
TEST_F(Discovery, HostWithoutMarkFailsAndIsReported)
{
    FakeHost *impostor = fake.addHost();
    FakeHost *good = fake.addHost();
    FakeDiscovery::answerWithoutMark(impostor);
    // Well inside the probe time-out, even on a loaded machine.
    ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(4000), std::chrono::milliseconds(4000));
    FakeDiscovery::delayPings(good, 300); // the impostor answers first
    useBuiltIn(QStringLiteral("default_hub_hosts"), { impostor->httpBase(), good->httpBase() });

    discover();

    EXPECT_EQ(currentApiHost(), good->httpBase());
    EXPECT_EQ(probeResults().value(impostor->httpBase())->status, -1);
    ASSERT_EQ(good->requestsTo(QStringLiteral("/api/v3/hub/report")).size(), 1);
    const QJsonObject params = good->requestsTo(QStringLiteral("/api/v3/hub/report")).first().params;
    EXPECT_EQ(params.value("hub_invalid").toArray(), QJsonArray { impostor->httpBase() });
    // The probe had no message and no code to give, so both arrays hold one null. The entry is
    // kept rather than left out, which keeps message and code at the index of their host.
    EXPECT_EQ(params.value("msg").toArray(), QJsonArray { QJsonValue() });
    EXPECT_EQ(params.value("error_code").toArray(), QJsonArray { QJsonValue() });
    // Still in play, but ranked behind the host that answered.
    EXPECT_EQ(effects->stored.value(QStringLiteral("hostList")),
        (QStringList { good->httpBase(), impostor->httpBase() }));
}

// The token is the signed-in user's of the root view the app runs.
TEST_F(Discovery, ReportCarriesTokenAndFailedAdUnitsOnlyWhenThereAreAny)
{
    // An empty token stands for signed out, an empty object for no failed ad units; the matching
    // key must then be missing from the report.
    struct Case
    {
        const char *name;
        QString token;
        QJsonObject adUnits;
    };
    const Case cases[] = {
        { "signed out, no failed ads", QString(), QJsonObject() },
        { "signed in, failed ads", QStringLiteral("t-123"), QJsonObject { { "home_banner", "unit-7" } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        // The root view starts anew in each round, so the router state left by the one before is
        // cleared first.
        routerReady().resetForTests();
        AppRootState root;
        root.start();
        if (!c.token.isEmpty()) {
            User user;
            user.token = c.token;
            root.userModel()->setUser(user);
        }
        ServerDiscovery::failedAdUnitIds() = c.adUnits;
        FakeHost *good = fake.addHost();
        activeHosts() = { good->httpBase() };

        discover();

        const auto reports = good->requestsTo(QStringLiteral("/api/v3/hub/report"));
        ASSERT_EQ(reports.size(), 1);
        const QJsonObject params = reports.first().params;
        // A missing key also reads as an empty string, so the value alone cannot tell an absent
        // token from an empty one; contains() does.
        EXPECT_EQ(params.contains("token"), !c.token.isEmpty());
        EXPECT_EQ(params.value("token").toString(), c.token);
        EXPECT_EQ(params.contains("failed_admob_ids"), !c.adUnits.isEmpty());
        EXPECT_EQ(params.value("failed_admob_ids").toObject(), c.adUnits);
        EXPECT_TRUE(params.value("hub_invalid").isArray());
        EXPECT_TRUE(params.contains("device_os_version"));
    }
}

TEST_F(Discovery, HubReportReplacesTheListsAndTheStoredCopies)
{
    FakeHost *good = fake.addHost();
    FakeHost *other = fake.addHost();
    const QString needle = QStringLiteral("http://127.0.0.1:9/new/page.html");
    // The report names the good host twice and ends with an empty entry. Duplicates and empties
    // are dropped and the first places kept, so four entries become two.
    FakeDiscovery::reportLists(
        good, { good->httpBase(), other->httpBase(), good->httpBase(), "" }, { needle });
    activeHosts() = { good->httpBase() };

    discover();

    EXPECT_EQ(activeHosts(), (QStringList { good->httpBase(), other->httpBase() }));
    EXPECT_EQ(activeNeedleUrls(), QStringList { needle });
    EXPECT_EQ(needleUrls(), QStringList { needle });
    EXPECT_EQ(effects->stored.value(QStringLiteral("needleList")), QStringList { needle });
    // Sorted by probe: the answered host first.
    EXPECT_EQ(effects->stored.value(QStringLiteral("hostList")),
        (QStringList { good->httpBase(), other->httpBase() }));
    EXPECT_TRUE(hostInList());
}

TEST_F(Discovery, LegacyApiPingsAndReportsOnTheOlderPaths)
{
    FakeHost *good = fake.addHost();
    FakeHost *other = fake.addHost();
    FakeDiscovery::reportLists(good, { good->httpBase(), other->httpBase() }, {});
    ConfigConsts::setApiVersion(QStringLiteral("1"));
    // The new version takes effect through the flavour, so this has to come before the run.
    recomputeApiFlavour();
    activeHosts() = { good->httpBase() };

    discover();

    EXPECT_EQ(found, 1);
    ASSERT_EQ(good->requestsTo(QStringLiteral("/light/link")).size(), 1);
    EXPECT_EQ(good->requestsTo(QStringLiteral("/light/link")).first().transport, QStringLiteral("get"));
    ASSERT_EQ(good->requestsTo(QStringLiteral("/api/v2/domain/report")).size(), 1);
    EXPECT_EQ(
        good->requestsTo(QStringLiteral("/api/v2/domain/report")).first().transport, QStringLiteral("post"));
    EXPECT_EQ(activeHosts(), (QStringList { good->httpBase(), other->httpBase() }));
}

TEST_F(Discovery, MalformedReportedListsChangeNothing)
{
    FakeHost *good = fake.addHost();
    // A string where a list of hosts belongs and an object where a list of addresses belongs.
    // Neither is taken, although the reply itself is a success.
    good->handle(QStringLiteral("/api/v3/hub/report"), [](const FakeRequest &) {
        return FakeReply::ok(
            { { "hub", "https://127.0.0.1:1" }, { "needle", QJsonObject { { "a", "b" } } } });
    });
    activeHosts() = { good->httpBase() };
    needleUrls() = { QStringLiteral("http://127.0.0.1:9/kept.html") };

    discover();

    EXPECT_EQ(activeHosts(), QStringList { good->httpBase() });
    EXPECT_EQ(needleUrls(), QStringList { QStringLiteral("http://127.0.0.1:9/kept.html") });
    EXPECT_EQ(effects->stored.value(QStringLiteral("hostList")), QStringList { good->httpBase() });
}

// The report of the old host names only another host. Until that one has answered, the old host
// stays current and is kept at the end of the list, so the current host is still one of the active
// ones.
TEST_F(Discovery, ReportWithoutTheCurrentHostKeepsItUntilANewHostAnswers)
{
    FakeHost *old = fake.addHost();
    FakeHost *fresh = fake.addHost();
    // Keeps the new host pending when the run returns, so that the state in between can be
    // checked.
    FakeDiscovery::delayPings(fresh, 200);
    FakeDiscovery::reportLists(old, { fresh->httpBase() }, {});
    activeHosts() = { old->httpBase() };

    discover();

    EXPECT_EQ(currentApiHost(), old->httpBase());
    EXPECT_TRUE(hostInList());
    EXPECT_EQ(activeHosts(), (QStringList { fresh->httpBase(), old->httpBase() }));

    // The probe of the reported host goes on after discover() has returned. Once it answers, the
    // host becomes current and the old one leaves both the active and the stored list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentApiHost() == fresh->httpBase(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeHosts() == QStringList { fresh->httpBase() }; }, 3000));
    EXPECT_EQ(effects->stored.value(QStringLiteral("hostList")), QStringList { fresh->httpBase() });
    EXPECT_EQ(found, 1) << "adopting the reported hosts does not announce them again";
}

TEST_F(Discovery, ReportedHostsThatNeverAnswerLeaveTheKeptHostInPlay)
{
    FakeHost *old = fake.addHost();
    const QString silent = deadHost();
    FakeDiscovery::reportLists(old, { silent }, {});
    activeHosts() = { old->httpBase() };

    discover();
    // The record may not exist until the probe has started, so the pointer is tested before its
    // status.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return probeResults().value(silent) && probeResults().value(silent)->status == -1; }, 3000));

    EXPECT_EQ(currentApiHost(), old->httpBase());
    EXPECT_TRUE(appContextReady());
    EXPECT_TRUE(hostInList());
    // With no answer from the reported host the old one is not dropped: the list keeps both, the
    // reported one first.
    EXPECT_EQ(activeHosts(), (QStringList { silent, old->httpBase() }));
    EXPECT_TRUE(effects->stored.value(QStringLiteral("hostList")).contains(old->httpBase()));
}

TEST_F(Discovery, FailedHubReportChangesNothing)
{
    FakeHost *good = fake.addHost();
    FakeDiscovery::failReports(good, QStringLiteral("busy"));
    activeHosts() = { good->httpBase(), QStringLiteral("http://127.0.0.1:9") };
    needleUrls() = { QStringLiteral("http://127.0.0.1:9/kept.html") };

    discover();

    // The failed report does not undo the run: the host it found stays announced and current.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(currentApiHost(), good->httpBase());
    EXPECT_EQ(activeHosts(), (QStringList { good->httpBase(), QStringLiteral("http://127.0.0.1:9") }));
    EXPECT_EQ(needleUrls(), QStringList { QStringLiteral("http://127.0.0.1:9/kept.html") });
}

// With TCP preferred, an answer from the HTTP host is held back while the TCP host may still
// answer, and used once that hope is gone.
TEST_F(Discovery, PreferTcpHostsChoosesTheTcpHost)
{
    struct Case
    {
        const char *name;
        bool tcpAlive;
        bool tcpLast;
        bool expectTcp;
    };
    const Case cases[] = {
        { "tcp answers after the https host", true, false, true },
        { "tcp host at the end answers last", true, true, true },
        // No TCP host answers and the last host is silent: the https host
        // that did answer is still chosen and announced.
        { "no tcp answer", false, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        found = 0;
        setPreferTcpHosts(true);
        FakeHost *http = fake.addHost();
        FakeHost *tcp = fake.addHost();
        // The delay lets the HTTP host answer first; without it the TCP host could win by speed
        // alone.
        FakeDiscovery::delayPings(tcp, 150);
        if (!c.tcpAlive)
            tcp->stop();
        // Stored hosts: their source takes every answer until one is chosen.
        activeHosts() = { http->httpBase(), tcp->tcpBase() };
        if (!c.tcpLast)
            activeHosts() << deadHost();

        discover();

        EXPECT_EQ(found, 1);
        EXPECT_TRUE(appContextReady());
        EXPECT_EQ(currentApiHost(), c.expectTcp ? tcp->tcpBase() : http->httpBase());
        // The flavour follows the chosen host, not the preference: the third case prefers TCP and
        // still ends with 3.
        EXPECT_EQ(apiFlavour(), c.expectTcp ? QStringLiteral("korv") : QStringLiteral("3"));
    }
}

// Failures are grouped by error, and a group's message ends with the number of its hosts when
// there is more than one group. Two hanging hosts and one answering 500 give messages ending in 2
// and 1; three hanging hosts give one group with the message left as it was.
TEST_F(Discovery, EverySourceFailingHandsGroupedErrorsToOnAllFailed)
{
    struct Case
    {
        const char *name;
        int hanging;
        int failing;
        QStringList expectedTails;
    };
    const Case cases[] = {
        { "two codes", 2, 1, { "2", "1" } },
        { "one group holds every failure", 3, 0, { "" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        found = 0;
        QStringList hosts;
        for (int i = 0; i < c.hanging; ++i) {
            FakeHost *h = fake.addHost();
            h->addFault(FakeFault::hang());
            hosts << h->httpBase();
        }
        for (int i = 0; i < c.failing; ++i) {
            FakeHost *h = fake.addHost();
            h->addFault(FakeFault::httpStatus(500, "{}"));
            hosts << h->httpBase();
        }
        useBuiltIn(QStringLiteral("default_hub_hosts"), hosts);
        // Unset until the callback runs, which tells a missing call from a call with an empty
        // list.
        std::optional<QList<QJsonObject>> groups;
        QElapsedTimer clock;
        clock.start();
        DiscoveryOptions options;
        options.onAllFailed = [&](const QList<QJsonObject> &g) { groups = g; };

        discover(options);

        EXPECT_LT(clock.elapsed(), 2000) << "time-outs are the shortened ones";
        EXPECT_EQ(found, 0);
        EXPECT_FALSE(appContextReady());
        EXPECT_EQ(currentApiHost(), hosts.first()) << "points at the first active host";
        ASSERT_TRUE(groups);
        ASSERT_EQ(groups->size(), c.expectedTails.size());
        for (qsizetype i = 0; i < groups->size(); ++i) {
            const QJsonObject error = groups->at(i).value("error").toObject();
            const QString message = error.value("message").toString();
            ASSERT_FALSE(message.isEmpty());
            if (!c.expectedTails.at(i).isEmpty())
                EXPECT_TRUE(message.endsWith(c.expectedTails.at(i))) << message.toStdString();
            // Each group carries its first host: index 0 for the hanging ones, and index 2 in the
            // first case for the one that answered 500.
            EXPECT_EQ(groups->at(i).value("host").toString(), hosts.at(i == 0 ? 0 : c.hanging));
        }
        if (c.failing == 0) {
            // Unchanged: the same message as the probe gave.
            EXPECT_FALSE(groups->first().value("error").toObject().value("message").toString().endsWith("3"));
        }
    }
}

// The pinned host takes no part in the sources: they fail first, then the host is probed and
// becomes current. The count stays 0, as this late recovery is not announced through the found
// callback.
TEST_F(Discovery, AfterEveryFailureThePinnedStoredHostIsProbedLast)
{
    FakeHost *stored = fake.addHost();
    effects->pinnedHost = stored->httpBase();
    useBuiltIn(QStringLiteral("default_hub_hosts"), { deadHost() });
    bool allFailed = false;
    DiscoveryOptions options;
    options.onAllFailed = [&](const QList<QJsonObject> &) { allFailed = true; };

    discover(options);

    EXPECT_TRUE(allFailed);
    ASSERT_TRUE(QTest::qWaitFor([] { return appContextReady(); }, 3000));
    EXPECT_EQ(currentApiHost(), stored->httpBase());
    EXPECT_EQ(found, 0);
}

// The current host stands first but answers 150 ms late, so the run moves to the second one. Being
// current or first gives no advantage.
TEST_F(Discovery, RunWhileAHostIsReadyMovesToTheFirstActiveHostThatAnswers)
{
    FakeHost *current = fake.addHost();
    FakeHost *quicker = fake.addHost();
    FakeDiscovery::delayPings(current, 150);
    activeHosts() = { current->httpBase(), quicker->httpBase() };
    // Puts the app by hand into the state of having a working host. updateHostInList() comes last,
    // once both the list and the current host are set.
    setCurrentHost(current->httpBase());
    setAppContextReady(true);
    updateHostInList();

    discover();

    EXPECT_EQ(found, 1);
    EXPECT_EQ(currentApiHost(), quicker->httpBase());
    EXPECT_TRUE(appContextReady());
    EXPECT_EQ(quicker->requestsTo(QStringLiteral("/api/v3/hub/report")).size(), 1);
}

TEST_F(Discovery, MinIntervalSkipsARun)
{
    FakeHost *good = fake.addHost();
    activeHosts() = { good->httpBase() };
    DiscoveryOptions periodic;
    periodic.minInterval = 2min;

    // Never run before: the interval counts from the first look at the clock.
    discover(periodic);
    EXPECT_TRUE(good->requests().isEmpty());

    discover();
    const qsizetype afterFirst = good->requests().size();
    EXPECT_GT(afterFirst, 0);
    discover(periodic);
    EXPECT_EQ(good->requests().size(), afterFirst);
    EXPECT_EQ(found, 1);

    // Once the interval has passed the periodic run goes ahead, and the next
    // one counts from that run's start.
    Clock::setNowForTests(Clock::now().addSecs(121));
    discover(periodic);
    EXPECT_EQ(found, 2);
    const qsizetype afterPeriodic = good->requests().size();
    EXPECT_GT(afterPeriodic, afterFirst);
    // 119 000 ms are 119 s, one short of the 120 s interval, so this run is skipped. Had the
    // interval still counted from the earlier run, 121 + 119 = 240 s would have let it through.
    Clock::advanceForTests(119'000);
    discover(periodic);
    EXPECT_EQ(good->requests().size(), afterPeriodic);
    EXPECT_EQ(found, 2);
}

} // namespace
