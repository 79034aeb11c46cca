#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/node_endpoints.h"

#include "api/api_service.h"
#include "api/config_consts.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "platform/guarded_zone.h"

#include <QJsonDocument>

namespace {
class NodeLoadTest : public DiscoveryFixture
{
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        FakeNodes::reset();
        ApiService::instance().clearFetchTimes();
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);
        NodeModel::setCountryValuesForTests(CountryValues { "jp", false, "us" });
        model = std::make_unique<NodeModel>(&ApiService::instance(), nullptr);
        NodeModel::Storage storage;
        storage.read = [this](QString key) -> QCoro::Task<std::optional<QString>> {
            co_return secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt;
        };
        storage.write = [this](QString key, std::optional<QString> value) -> QCoro::Task<bool> {
            if (value)
                secrets.insert(key, *value);
            co_return true;
        };
        storage.setAnalyticsDefaults = [](const QVariantMap &) {};
        storage.contextReady = [] { return appContextReady(); };
        model->setStorage(storage);
        QObject::connect(model.get(), &NodeModel::changed, [this] { ++notifications; });
        QTest::qWait(5);
    }
    void TearDown() override
    {
        model.reset();
        FakeNodes::reset();
        ApiService::instance().clearFetchTimes();
        ApiService::instance().inFlight().clear();
        NodeModel::setCountryValuesForTests({});
        DiscoveryFixture::TearDown();
    }
    static QStringList hosts(const QList<NodePtr> *nodes)
    {
        QStringList out;
        if (nodes)
            for (const NodePtr &n : *nodes)
                out << n->host.value_or("-");
        return out;
    }

    FakeHost *host = nullptr;
    std::unique_ptr<NodeModel> model;
    QHash<QString, QString> secrets;
    int notifications = 0;
};
} // namespace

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
    EXPECT_FALSE(ApiService::instance().inFlight().value("node_list"));
    EXPECT_EQ(notifications, 1);
    ASSERT_TRUE(waitUntil([&] { return secrets.contains("nodes"); }, 1000));
    EXPECT_EQ(FakeNodes::lastParams().value("country_code"), "jp");
    EXPECT_EQ(FakeNodes::lastParams().value("node_type"), "dnode");
}

TEST_F(NodeLoadTest, FailedListKeepsTheGroupsAndClearsTheMark)
{
    waitOrThrow(model->loadNodes());
    QTest::qWait(200); // the region loads that follow
    const int before = notifications;
    FakeNodes::setFailure("maintenance");
    waitOrThrow(model->loadNodes(true));
    QTest::qWait(100);
    EXPECT_EQ(FakeNodes::requestCount(), 2);
    EXPECT_EQ(hosts(model->nodesByType.value("vip").find("jp")),
        (QStringList { "jp-1.nodes.test", "jp-2.nodes.test" }));
    EXPECT_FALSE(ApiService::instance().inFlight().value("node_list"));
    EXPECT_EQ(notifications, before + 1) << "a failed list still notifies";
}

TEST_F(NodeLoadTest, InFlightLoadOnlyRunsTheAutomaticChoice)
{
    ApiService::instance().inFlight()["node_list"] = true;
    waitOrThrow(model->loadNodes(true));
    EXPECT_EQ(FakeNodes::requestCount(), 0);
    ApiService::instance().inFlight().clear();
}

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
    slow.times = 1;
    host->addFault(slow);
    bool done = false;
    int heardByThen = -1;
    spawnGuarded([](NodeModel &m, bool &flag, int &heard, const int &count) -> QCoro::Task<> {
        co_await m.loadNodes();
        heard = count; // the region loads that follow notify later
        flag = true;
    }(*model, done, heardByThen, notifications));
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
    secrets.insert("remoteRegions", R"({"en": {"jp": "Old Japan"}})");
    waitOrThrow(model->loadNodes());
    ASSERT_TRUE(
        waitUntil([&] { return model->regionNames.size() == 2 && !model->regionWeights.isEmpty(); }, 3000));
    EXPECT_EQ(model->regionNames.value("en").value("jp"), "Japan");
    EXPECT_EQ(model->regionNames.value("zh_hans").value("jp"), QString::fromUtf8("日本"));
    EXPECT_EQ(model->regionWeights.value("jp"), 30);
    EXPECT_EQ(model->regionWeights.value("us"), 20);
    EXPECT_EQ(model->regionWeights.value("de"), 0) << "not an integer";
    EXPECT_EQ(model->regionWeights.value("sg"), 0);
    ASSERT_TRUE(
        waitUntil([&] { return secrets.contains("remoteRegions") && secrets.contains("regionData"); }, 2000));
    const QJsonObject stored = QJsonDocument::fromJson(secrets.value("remoteRegions").toUtf8()).object();
    EXPECT_EQ(stored.value("en").toObject().value("us"), "United States");
    EXPECT_EQ(stored.value("zh_hans").toObject().keys(), (QStringList { "de", "jp", "sg", "us" }));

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
    model->setFlagLoader([&](const QString &path) {
        loaded << path;
        return !path.endsWith("/de.png");
    });
    waitOrThrow(model->loadNodes());
    EXPECT_EQ(loaded,
        (QStringList { "assets/images/flag/us.png", "assets/images/flag/jp.png", "assets/images/flag/sg.png",
            "assets/images/flag/de.png" }));
    EXPECT_EQ(model->failedFlagCountries, QSet<QString> { "de" });
    EXPECT_EQ(model->flagAssetPath("de"), "alias.png");
    loaded.clear();
    waitOrThrow(model->loadNodes(true));
    EXPECT_TRUE(loaded.isEmpty()) << "an unchanged region set prefetches nothing";
}

// The legacy reply keys its lists by name; they join in the order the server
// wrote them, not sorted.
TEST_F(NodeLoadTest, LegacyListsJoinInTheReplyOrder)
{
    const QString oldVersion = ConfigConsts::apiVersion();
    ConfigConsts::setApiVersion("1");
    // The fake host refuses this path's signature when it goes by POST.
    host->setSignatureCheck(false);
    const QJsonArray list = FakeNodes::defaultList();
    ASSERT_GE(list.size(), 3);
    const auto text
        = [](const QJsonValue &v) { return QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact); };
    // "zz" first and "aa" last: sorting would turn the order round.
    FakeNodes::setLegacyBody(R"({"status":"ok","node":{"zz":)" + text(list[0]) + R"(,"mm":)" + text(list[1])
        + R"(,"skip":"x","aa":)" + text(list[2]) + "}}");
    waitOrThrow(model->loadNodes());
    ConfigConsts::setApiVersion(oldVersion);
    EXPECT_EQ(FakeNodes::requestCount(), 1);
    ASSERT_EQ(model->rawNodes.size(), 3) << QJsonDocument(model->rawNodes).toJson().toStdString();
    EXPECT_EQ(model->rawNodes[0], list[0]);
    EXPECT_EQ(model->rawNodes[1], list[1]);
    EXPECT_EQ(model->rawNodes[2], list[2]);
    EXPECT_EQ(FakeNodes::requestCount(), 1);
}

// An admin's list is always asked for the chosen country, even where the
// detected one would be used.
TEST_F(NodeLoadTest, AdminKindAlwaysAsksForTheChosenCountry)
{
    ConfigConsts::set("country_setting_hidden", "ALL");
    ConfigConsts::set("country_icon_hidden", "jp|us");
    NodeUserView user;
    user.userKind = [] { return QString("vip"); };
    user.hasRole = [](const QString &role) { return role == "admin"; };
    model->setUserView(user);
    waitOrThrow(model->loadNodes());
    EXPECT_EQ(FakeNodes::lastParams().value("utype"), "vip-admin");
    EXPECT_EQ(FakeNodes::lastParams().value("country_code"), "jp");
}
