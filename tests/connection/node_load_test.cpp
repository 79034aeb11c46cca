/*
 * Runs NodeModel's node-list and region fetches against a fake HTTP host and checks what ends up
 * in the model, in secure storage and on the wire. A test shapes the reply or adds a connection
 * fault, awaits loadNodes, then reads the model's public fields and the parameters FakeNodes
 * recorded. Region loads start from loadNodes but finish after it, so their results are polled
 * with waitUntil. The in-flight marks, fetch times, country values and host readiness are
 * process-wide, so each test starts by setting them again.
 */
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/node_endpoints.h"

#include "api/api_service.h"
#include "api/config_consts.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "platform/guarded_zone.h"

#include <QCoroTimer>
#include <QJsonDocument>

namespace {
// Gives each test a fresh model with one fake host, "jp" as the chosen country and "us" as the
// detected one. Tests that expect "jp" or "us" in a request rely on that pair.
class NodeLoadTest : public DiscoveryFixture
{
protected:
    // The globals are set before the model is built, so the model never sees a country or fetch
    // time left by an earlier test.
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        FakeNodes::reset();
        ApiService::instance().clearFetchTimes();
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);
        NodeModel::loadCountryValues(CountryValues { "jp", false, "us" }.settingText());
        model = std::make_unique<NodeModel>(&ApiService::instance(), nullptr);
        NodeModel::Storage storage;
        storage.read = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            co_return secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt;
        };
        storage.write = [this](QString key, std::optional<QString> value) -> QCoro::Task<bool> {
            // A write of no value reports success but keeps the old entry, so a deletion can't be
            // observed through this fixture.
            if (value)
                secrets.insert(key, *value);
            co_return true;
        };
        storage.setAnalyticsDefaults = [](const QVariantMap &) {};
        // Asks the global flag at every call, so a test can flip setAppContextReady between two
        // loads of the same model.
        storage.contextReady = [] { return appContextReady(); };
        model->setStorage(storage);
        QObject::connect(model.get(), &NodeModel::changed, [this] { ++notifications; });
        // Lets the event loop run once, so work queued while setting up is not mistaken for an
        // effect of the test.
        QTest::qWait(5);
    }
    void TearDown() override
    {
        // The model goes first, because its storage callbacks and its signal connection point into
        // this fixture.
        model.reset();
        FakeNodes::reset();
        ApiService::instance().clearFetchTimes();
        // ApiService is a singleton. A mark left here would make the next test's loadNodes return
        // without sending a request.
        ApiService::instance().inFlight().clear();
        NodeModel::loadCountryValues(std::nullopt);
        DiscoveryFixture::TearDown();
    }
    // Flattens a region's nodes into host names so that order can be compared in one step. A null
    // list gives an empty result, and a node without a host shows as "-" rather than vanishing
    // from the count.
    static QStringList hosts(const QList<NodePtr> *nodes)
    {
        QStringList out;
        if (nodes)
            for (const NodePtr &n : *nodes)
                out << n->host.value_or("-");
        return out;
    }

    // Not owned here: the pointer comes from the base fixture's fake service.
    FakeHost *host = nullptr;
    std::unique_ptr<NodeModel> model;
    // Stands in for the secure store. The model's own keys are used, such as "nodes",
    // "remoteRegions" and "regionData", so tests can seed a cache or read back what was written.
    QHash<QString, QString> secrets;
    int notifications = 0;
};
} // namespace

// One plain load shows the split. rawNodes keeps every element of the reply, enabled nodes are
// grouped by type and then region, and disabled ones go to a map of their own, though their region
// still counts in regions.
TEST_F(NodeLoadTest, LoadsGroupsInOrderAndCachesTheList)
{
    waitOrThrow(model->loadNodes());
    EXPECT_EQ(model->rawNodes.size(), FakeNodes::defaultList().size()) << "bad elements stay in the raw list";
    EXPECT_EQ(model->nodesByType.value("vip").regions(), (QStringList { "jp", "us" }));
    EXPECT_EQ(hosts(model->nodesByType.value("vip").find("jp")),
        (QStringList { "jp-1.nodes.test", "jp-2.nodes.test" }));
    EXPECT_EQ(hosts(model->disabledNodesByType.value("vip").find("de")), QStringList { "de-1.nodes.test" });
    EXPECT_TRUE(model->regions.contains("de"));
    EXPECT_EQ(model->nodesByType.keys(), (QStringList { "free", "free_signup", "regular", "vip" }));
    // value() gives false for a missing key too, so this holds whether the load removes its mark
    // or sets it to false.
    EXPECT_FALSE(ApiService::instance().inFlight().value("node_list"));
    // Checked before the event loop runs again, because the region loads would add their own
    // notifications.
    EXPECT_EQ(notifications, 1);
    // The cache write may finish after loadNodes has returned, so it is polled.
    ASSERT_TRUE(waitUntil([&] { return secrets.contains("nodes"); }, 1000));
    EXPECT_EQ(FakeNodes::lastParams().value("country_code"), "jp");
    EXPECT_EQ(FakeNodes::lastParams().value("node_type"), "dnode");
}

TEST_F(NodeLoadTest, FailedListKeepsTheGroupsAndClearsTheMark)
{
    waitOrThrow(model->loadNodes());
    QTest::qWait(200); // the region loads that follow
    // Taken once the region loads have settled, so that the later difference belongs to the failed
    // load alone.
    const int before = notifications;
    FakeNodes::setFailure("maintenance");
    waitOrThrow(model->loadNodes(true));
    QTest::qWait(100);
    // One request per loadNodes call: the failure is not retried.
    EXPECT_EQ(FakeNodes::requestCount(), 2);
    EXPECT_EQ(hosts(model->nodesByType.value("vip").find("jp")),
        (QStringList { "jp-1.nodes.test", "jp-2.nodes.test" }));
    EXPECT_FALSE(ApiService::instance().inFlight().value("node_list"));
    EXPECT_EQ(notifications, before + 1) << "a failed list still notifies";
}

// A forced load doesn't override the mark either: with "node_list" in flight, loadNodes(true)
// returns without a request.
TEST_F(NodeLoadTest, InFlightLoadOnlyRunsTheAutomaticChoice)
{
    ApiService::instance().inFlight()["node_list"] = true;
    waitOrThrow(model->loadNodes(true));
    EXPECT_EQ(FakeNodes::requestCount(), 0);
    ApiService::instance().inFlight().clear();
}

// With both settings in place the request carries the detected "us", although "jp" is chosen.
// AdminKindAlwaysAsksForTheChosenCountry uses the same settings to show the exception.
TEST_F(NodeLoadTest, DetectedCountryWhenBothSwitchesHideTheChoice)
{
    ConfigConsts::set("country_setting_hidden", "ALL");
    ConfigConsts::set("country_icon_hidden", "jp|us");
    waitOrThrow(model->loadNodes());
    EXPECT_EQ(FakeNodes::lastParams().value("country_code"), "us");
}

TEST_F(NodeLoadTest, CountryChangedMidFetchRefetchesBeforeListenersHear)
{
    FakeFault slow = FakeFault::delay(150);
    // Only the first reply is held back. The second load then answers at once, and the test
    // doesn't wait twice.
    slow.times = 1;
    host->addFault(slow);
    bool done = false;
    // Stays at -1 unless the coroutine gets past loadNodes, so a load that never finished can't
    // pass for a count.
    int heardByThen = -1;
    // The lambda captures nothing on purpose. A coroutine reads its captures from the closure
    // object, which is a temporary here and is gone after this statement, whereas the reference
    // parameters name locals that live until the test ends.
    spawnGuarded([](NodeModel &m, bool &flag, int &heard, const int &count) -> QCoro::Task<> {
        co_await m.loadNodes();
        heard = count; // the region loads that follow notify later
        flag = true;
    }(*model, done, heardByThen, notifications));
    // The request must have left with "jp" before the country changes. Changed any earlier, the
    // first request would already ask for "sg" and there would be nothing to fetch again.
    ASSERT_TRUE(
        waitUntil([&] { return FakeNodes::requestCount() == 1 || !host->requests().isEmpty(); }, 2000));
    NodeModel::setChosenCountry("sg");
    ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
    EXPECT_EQ(FakeNodes::requestCount(), 2);
    EXPECT_EQ(FakeNodes::lastParams().value("country_code"), "sg");
    EXPECT_EQ(heardByThen, 1) << "listeners hear once, after the second load";
}

TEST_F(NodeLoadTest, RegionNamesOfBothLanguagesAndWeights)
{
    // An older cached name, which the server's "Japan" has to replace.
    secrets.insert("remoteRegions", R"({"en": {"jp": "Old Japan"}})");
    waitOrThrow(model->loadNodes());
    // Both languages and the weights arrive from separate fetches, so the test waits for the whole
    // set before it looks at single values.
    ASSERT_TRUE(
        waitUntil([&] { return model->regionNames.size() == 2 && !model->regionWeights.isEmpty(); }, 3000));
    EXPECT_EQ(model->regionNames.value("en").value("jp"), "Japan");
    EXPECT_EQ(model->regionNames.value("zh_hans").value("jp"), QString::fromUtf8("日本"));
    EXPECT_EQ(model->regionWeights.value("jp"), 30);
    EXPECT_EQ(model->regionWeights.value("us"), 20);
    EXPECT_EQ(model->regionWeights.value("de"), 0) << "not an integer";
    // value() also returns 0 for a missing key, so this doesn't tell a stored zero from no entry.
    EXPECT_EQ(model->regionWeights.value("sg"), 0);
    ASSERT_TRUE(
        waitUntil([&] { return secrets.contains("remoteRegions") && secrets.contains("regionData"); }, 2000));
    // The cache holds language, then region, then name. QJsonObject returns its keys sorted, which
    // is why the expected list below is alphabetical whatever the reply's order.
    const QJsonObject stored = QJsonDocument::fromJson(secrets.value("remoteRegions").toUtf8()).object();
    EXPECT_EQ(stored.value("en").toObject().value("us"), "United States");
    EXPECT_EQ(stored.value("zh_hans").toObject().keys(), (QStringList { "de", "jp", "sg", "us" }));

    // Compared with later counts rather than a fixed number, since loadNodes has already asked for
    // the regions.
    const int asked = FakeNodes::regionRequestCount();
    waitOrThrow(model->loadRegions());
    EXPECT_EQ(FakeNodes::regionRequestCount(), asked)
        << "without a server time, only a forced reload asks again";
    waitOrThrow(model->loadRegions(true));
    EXPECT_GT(FakeNodes::regionRequestCount(), asked);
}

TEST_F(NodeLoadTest, FlagsArePrefetchedOnceAndFailuresUseTheAlias)
{
    QStringList loaded;
    model->setAliasFlagPath("alias.png");
    // Notes each path before answering, so the failing "de" flag is listed as well. Returning
    // false is how the loader reports a flag it couldn't load.
    model->setFlagLoader([&](const QString &path) {
        loaded << path;
        return !path.endsWith("/de.png");
    });
    waitOrThrow(model->loadNodes());
    // Comparing the whole list pins the order and also shows that a region with several nodes,
    // such as "jp", is loaded once.
    EXPECT_EQ(loaded,
        (QStringList { "assets/images/flag/us.png", "assets/images/flag/jp.png", "assets/images/flag/sg.png",
            "assets/images/flag/de.png" }));
    EXPECT_EQ(model->failedFlagCountries, QSet<QString> { "de" });
    EXPECT_EQ(model->flagAssetPath("de"), "alias.png");
    // Emptied so that only paths asked for by the second load would show.
    loaded.clear();
    waitOrThrow(model->loadNodes(true));
    EXPECT_TRUE(loaded.isEmpty()) << "an unchanged region set prefetches nothing";
}

// The legacy reply keys its lists by name; they join in the order the server
// wrote them, not sorted.
TEST_F(NodeLoadTest, LegacyListsJoinInTheReplyOrder)
{
    // The API version is global, so the old value is kept to be put back.
    const QString oldVersion = ConfigConsts::apiVersion();
    ConfigConsts::setApiVersion("1");
    const QJsonArray list = FakeNodes::defaultList();
    ASSERT_GE(list.size(), 3);
    // Wraps one node in an array, because each key of the legacy reply holds a list. A node
    // {"id":"1"} becomes [{"id":"1"}].
    const auto text
        = [](const QJsonValue &v) { return QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact); };
    // "zz" first and "aa" last: sorting would turn the order round.
    FakeNodes::setLegacyBody(R"({"status":"ok","node":{"zz":)" + text(list[0]) + R"(,"mm":)" + text(list[1])
        + R"(,"skip":"x","aa":)" + text(list[2]) + "}}");
    waitOrThrow(model->loadNodes());
    // Put back straight after the load, ahead of the ASSERT checks below, which leave the test
    // when they fail.
    ConfigConsts::setApiVersion(oldVersion);
    EXPECT_EQ(FakeNodes::requestCount(), 1);
    // Three one-node lists give three nodes; the "skip" key holds text instead of a list and adds
    // nothing.
    ASSERT_EQ(model->rawNodes.size(), 3) << QJsonDocument(model->rawNodes).toJson().toStdString();
    EXPECT_EQ(model->rawNodes[0], list[0]);
    EXPECT_EQ(model->rawNodes[1], list[1]);
    EXPECT_EQ(model->rawNodes[2], list[2]);
    EXPECT_EQ(FakeNodes::requestCount(), 1);
    ASSERT_FALSE(host->requests().isEmpty());
    EXPECT_EQ(host->requests().first().transport, "post");
    EXPECT_TRUE(host->requests().first().signValid);
}

// An admin's list is always asked for the chosen country, even where the
// detected one would be used.
TEST_F(NodeLoadTest, AdminKindAlwaysAsksForTheChosenCountry)
{
    ConfigConsts::set("country_setting_hidden", "ALL");
    ConfigConsts::set("country_icon_hidden", "jp|us");
    // The "vip" kind and the admin role combine into the "vip-admin" sent as utype.
    NodeUserView user;
    user.userKind = [] { return QString("vip"); };
    user.hasRole = [](const QString &role) { return role == "admin"; };
    model->setUserView(user);
    waitOrThrow(model->loadNodes());
    EXPECT_EQ(FakeNodes::lastParams().value("utype"), "vip-admin");
    EXPECT_EQ(FakeNodes::lastParams().value("country_code"), "jp");
}

// Before any host has answered, the three fetches fall back to their secure
// caches when the request fails on the wire; once a host has answered, a
// failure is a failure and the groups stay as they were.
TEST_F(NodeLoadTest, WithoutAReadyHostFailedFetchesFallBackToTheCaches)
{
    // The cached list is a small part of the default one, so a result taken from the cache can't
    // be confused with a server reply.
    const QJsonArray all = FakeNodes::defaultList();
    const QJsonArray cached { all[1], all[5] }; // the two vip nodes in jp
    secrets.insert("nodes", QJsonDocument(cached).toJson(QJsonDocument::Compact));
    secrets.insert("remoteRegions", R"({"en": {"jp": "Cached Japan"}})");
    secrets.insert("regionData", R"({"jp": {"weight": 7}})");
    // The fault is never lifted in this test, so what the model holds later comes from a cache or
    // from an earlier load.
    host->addFault(FakeFault::closeEarly());
    setAppContextReady(false);

    waitOrThrow(model->loadNodes());
    EXPECT_FALSE(host->requests().isEmpty()) << "the list was asked for";
    // The host notes the request when it arrives, while this counter belongs to the endpoint
    // behind it, which the closed connection keeps out of reach.
    EXPECT_EQ(FakeNodes::requestCount(), 0) << "no reply reached the client";
    EXPECT_EQ(model->rawNodes, cached);
    EXPECT_EQ(hosts(model->nodesByType.value("vip").find("jp")),
        (QStringList { "jp-1.nodes.test", "jp-2.nodes.test" }));
    EXPECT_EQ(model->nodesByType.keys(), QStringList { "vip" });
    EXPECT_FALSE(ApiService::instance().inFlight().value("node_list"));
    // The two region fetches fall back on their own, after loadNodes has returned.
    ASSERT_TRUE(waitUntil(
        [&] { return model->regionNames.contains("en") && model->regionWeights.contains("jp"); }, 3000));
    EXPECT_EQ(model->regionNames.value("en").value("jp"), "Cached Japan");
    EXPECT_EQ(model->regionWeights.value("jp"), 7);

    // A cache that holds no list: the load fails and keeps the groups.
    secrets.insert("nodes", R"({"not": "a list"})");
    waitOrThrow(model->loadNodes(true));
    // The object is refused as a whole: the two nodes of the first load stay, and the groups
    // aren't emptied.
    EXPECT_EQ(model->rawNodes, cached);
    EXPECT_EQ(hosts(model->nodesByType.value("vip").find("jp")),
        (QStringList { "jp-1.nodes.test", "jp-2.nodes.test" }));

    // With a ready host the cache is not read.
    setAppContextReady(true);
    // One node instead of two, so reading this cache by mistake would change rawNodes and be
    // noticed.
    secrets.insert("nodes", QJsonDocument(QJsonArray { all[0] }).toJson(QJsonDocument::Compact));
    waitOrThrow(model->loadNodes(true));
    EXPECT_EQ(model->rawNodes, cached);
    EXPECT_FALSE(model->nodesByType.contains("free"));
    EXPECT_FALSE(ApiService::instance().inFlight().value("node_list"));
}

// With no country at all the list waits for the public-IP look-up (and asks
// for what it found); with a chosen country but no detected one the look-up
// runs alongside; with both it does not run.
TEST_F(NodeLoadTest, PublicIpLookUpBeforeOrAlongsideTheList)
{
    // waited means the look-up ends before the list is requested; started means it runs at all. A
    // case with started but not waited is the one that runs alongside.
    struct Case
    {
        const char *name;
        CountryValues before;
        bool waited;
        bool started;
        const char *asked;
    };
    const Case cases[] = {
        { "no country", CountryValues { "", true, "" }, true, true, "sg" },
        { "chosen, none detected", CountryValues { "jp", false, "" }, false, true, "jp" },
        { "chosen and detected", CountryValues { "jp", false, "us" }, false, false, "jp" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The load below isn't forced, so times noted by the previous case are dropped to give
        // every case the same start.
        ApiService::instance().clearFetchTimes();
        NodeModel::loadCountryValues(c.before.settingText());
        int started = 0;
        bool finished = false;
        int listsAtEnd = -1;
        std::optional<std::chrono::milliseconds> timeoutSeen;
        NodeModel::IpLookups lookups;
        lookups.detectPublicIp = [&](std::optional<std::chrono::milliseconds> timeout) -> QCoro::Task<> {
            ++started;
            timeoutSeen = timeout;
            // Long enough for the list to overtake the look-up whenever loadNodes doesn't wait for
            // it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(150));
            // What the look-up found, handed on as the look-up does.
            NodeModel::setDetectedCountry(c.before.detected.isEmpty() ? "sg" : c.before.detected);
            // Notes how many lists had been asked for when the look-up ended. That is none of this
            // case's if the list waited, and one if it ran alongside.
            listsAtEnd = FakeNodes::requestCount();
            finished = true;
        };
        model->setIpLookups(lookups);
        const int listsBefore = FakeNodes::requestCount();
        waitOrThrow(model->loadNodes(false, false, std::chrono::milliseconds(4000)));
        EXPECT_EQ(started, c.started ? 1 : 0);
        // Read as soon as loadNodes returns. In the "chosen, none detected" case the look-up is
        // still sleeping, so finished must be false.
        EXPECT_EQ(finished, c.waited) << "the list waits only when no country is known";
        EXPECT_EQ(FakeNodes::requestCount(), listsBefore + 1);
        EXPECT_EQ(FakeNodes::lastParams().value("country_code"), QLatin1String(c.asked));
        if (c.started) {
            EXPECT_EQ(timeoutSeen, std::chrono::milliseconds(4000));
            // Also keeps this pass alive until the look-up ends, because the coroutine writes to
            // locals of the loop body.
            ASSERT_TRUE(waitUntil([&] { return finished; }, 3000));
            EXPECT_EQ(listsAtEnd, c.waited ? listsBefore : listsBefore + 1);
        }
        // Drops the callback, which refers to this pass's locals, before they go out of scope.
        model->setIpLookups({});
    }
}

// A model that goes while its fetches fail on the wire is not touched when
// the failures arrive, and its loads leave no in-flight mark behind.
TEST_F(NodeLoadTest, ModelThatGoesDuringFailingFetchesIsNotTouched)
{
    // Each connection is reset a little after its request arrived.
    host->addFault(FakeFault::reset({}, 150));
    // Both ways of handling a failure are covered: the plain one with a ready host, and the one
    // that turns to the caches without.
    for (const bool ready : { true, false }) {
        SCOPED_TRACE(ready);
        setAppContextReady(ready);
        auto doomed = std::make_unique<NodeModel>(&ApiService::instance(), nullptr);
        // These callbacks hold no reference to the fixture or the model. The read finds nothing,
        // so the cache path ends in a failure too.
        doomed->setStorage(NodeModel::Storage {
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
            [](QString, std::optional<QString>) -> QCoro::Task<bool> { co_return true; },
            [](const QVariantMap &) {}, [ready] { return ready; } });
        spawnGuarded(doomed->loadNodes(true));
        spawnGuarded(doomed->loadRegions(true));
        spawnGuarded(doomed->loadRegionMisc());
        // All three requests must have arrived before the model goes; otherwise a load might not
        // have reached its waiting point.
        ASSERT_TRUE(waitUntil([&] { return host->requests().size() >= 3; }, 3000));
        doomed.reset();
        // Twice the 150 ms of the reset, so the failures arrive while the model is already gone.
        settle(300);
        for (const char *key : { "node_list", "node_regions", "node_regions_misc" })
            EXPECT_FALSE(ApiService::instance().inFlight().value(key))
                << key << ": a gone load leaves no mark";
        // The next pass waits for three requests of its own, so the old ones must not count.
        host->clearRequests();
    }
}
