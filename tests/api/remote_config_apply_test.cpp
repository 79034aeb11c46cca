// Applying a configuration reply: the map itself, every derived value, and
// the chain of steps other subsystems hook into.
#include "api/remote_config.h"
#include "tests/api/discovery_fixture.h"

#include "api/api_service.h"
#include "core/helpers.h"
#include "platform/clock.h"

using namespace std::chrono_literals;

namespace {

// Hands replies written in the test straight to applyRemoteConfig, with no request made, and reads
// the results back. The configuration and the fetch times are shared by the whole process, so both
// are cleared before and after a test.
class RemoteConfigApply : public DiscoveryFixture
{
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        RemoteConfig::resetForTests();
        ApiService::instance().clearFetchTimes();
    }
    void TearDown() override
    {
        // The steps capture locals of their test by reference, so they must be unregistered before
        // a later apply could call them.
        for (int id : steps)
            RemoteConfig::removeApplyStep(id);
        RemoteConfig::resetForTests();
        ApiService::instance().clearFetchTimes();
        Clock::resetForTests();
        DiscoveryFixture::TearDown();
    }
    // Wraps the map in an English reply with status ok. Entries of `extra` land beside "config" at
    // the top level, not inside it, and one named "status" or "config" would replace the default
    // entry.
    static void apply(const QJsonObject &config, const QJsonObject &extra = {})
    {
        QJsonObject reply { { QStringLiteral("status"), QStringLiteral("ok") },
            { QStringLiteral("config"), config } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            reply.insert(it.key(), it.value());
        RemoteConfig::applyRemoteConfig(reply, QStringLiteral("en"));
    }
    QList<int> steps;
};

TEST_F(RemoteConfigApply, DerivedValuesFollowTheirKeys)
{
    AppValues::setInstallChannel(QStringLiteral("seo"));
    // For the channel "seo", "web*" does not match and "se?" does, so masking is "1" and the "*"
    // entry is not reached. In the same way "se*" gives the start page "signup".
    apply({ { "api_version", "1" }, { "app_review_switch", R"({"status":"on","seo":"all"})" },
        { "node_region_masking", R"({"web*":"0","se?":"1","*":"0"})" },
        { "anonymous_start_page", R"({"se*":"signup","*":"login"})" }, { "enable_coupon", "On" },
        { "official_web_domain", "http://127.0.0.1:9451" }, { "popup_display_limit", "5" } });
    EXPECT_EQ(ConfigConsts::apiVersion(), QStringLiteral("1"));
    EXPECT_EQ(apiFlavour(), QStringLiteral("1"));
    EXPECT_TRUE(RemoteConfig::appReviewMode());
    EXPECT_TRUE(RemoteConfig::regionMasking());
    EXPECT_EQ(RemoteConfig::anonymousStartPage(), QStringLiteral("signup"));
    EXPECT_TRUE(RemoteConfig::couponsEnabled());
    EXPECT_EQ(RemoteConfig::officialWebDomain(), QStringLiteral("http://127.0.0.1:9451"));
    EXPECT_EQ(RemoteConfig::popupDisplayLimit(), 5);

    // Absent or malformed: the defaults, and the channel rules keep their value.
    apply({ { "node_region_masking", "{not json" }, { "anonymous_start_page", R"({"web":"signup"})" },
        { "popup_display_limit", "many" } });
    EXPECT_EQ(ConfigConsts::apiVersion(), QStringLiteral("3"));
    EXPECT_EQ(apiFlavour(), QStringLiteral("3"));
    EXPECT_FALSE(RemoteConfig::appReviewMode());
    // Masking and start page keep their value for different reasons: the masking text is not JSON,
    // while the start page map is valid but has no pattern that matches "seo".
    EXPECT_TRUE(RemoteConfig::regionMasking());
    EXPECT_EQ(RemoteConfig::anonymousStartPage(), QStringLiteral("signup"));
    EXPECT_FALSE(RemoteConfig::couponsEnabled());
    EXPECT_EQ(RemoteConfig::officialWebDomain(), QString());
    EXPECT_EQ(RemoteConfig::popupDisplayLimit(), 3);
}

TEST_F(RemoteConfigApply, ChannelPatternsAreTriedInTheOrderTheyAreWritten)
{
    AppValues::setInstallChannel(QStringLiteral("seo"));
    struct Case
    {
        const char *masking;
        const char *startPage;
        bool masked;
        QString page;
    };
    // In the first row "*" is written first and wins over the exact "seo". The second row shows
    // that the written order counts and not a sorted one: QJsonObject sorts its keys, which would
    // put "*" first and give false. Its null start page still counts as the match, so the result
    // is "login", neither the "home" of "*" nor the "home" left by the first row.
    const Case cases[] = {
        { R"({"*":"0","seo":"1"})", R"({"*":"home","seo":"signup"})", false, QStringLiteral("home") },
        { R"({"seo":"true","*":"0"})", R"({"seo":null,"*":"home"})", true, QStringLiteral("login") },
    };
    for (const Case &c : cases) {
        apply({ { "node_region_masking", c.masking }, { "anonymous_start_page", c.startPage } });
        EXPECT_EQ(RemoteConfig::regionMasking(), c.masked) << c.masking;
        EXPECT_EQ(RemoteConfig::anonymousStartPage(), c.page) << c.startPage;
    }
}

TEST_F(RemoteConfigApply, ValuesBecomeTextWithLineBreaksAndSpaces)
{
    // This reply has the nested form, with the map under const.kv and the update block under
    // const.update. In the C++ source "\\n" is a backslash and an n, two characters that have to
    // become one real line break.
    RemoteConfig::applyRemoteConfig(
        { { "const",
            QJsonObject {
                { "kv",
                    QJsonObject { { "note", "two\\nlines&nbsp;here" }, { "count", 3 }, { "flag", true },
                        { "rules", QJsonObject { { "a", 1 } } }, { "gone", QJsonValue::Null } } },
                { "update", QJsonObject { { "version", "2.0.0" } } } } } },
        QStringLiteral("zh_hans"));
    EXPECT_EQ(configValue("note"), QStringLiteral("two\nlines here"));
    EXPECT_EQ(configValue("count"), QStringLiteral("3"));
    EXPECT_EQ(configValue("flag"), QStringLiteral("true"));
    EXPECT_EQ(configValue("rules"), QStringLiteral(R"({"a":1})"));
    // A null value is kept as a key, yet reading it gives the caller's fallback, so contains() and
    // configValue() answer differently here.
    EXPECT_TRUE(ConfigConsts::contains("gone"));
    EXPECT_EQ(configValue("gone", "fallback"), QStringLiteral("fallback"));
    // The language comes from the argument of the apply, not from the reply.
    EXPECT_EQ(configValue("currentLang"), QStringLiteral("zh_hans"));
    EXPECT_EQ(RemoteConfig::updateInfo().value("version").toString(), QStringLiteral("2.0.0"));
}

TEST_F(RemoteConfigApply, UpdateInfoKeepsTheUpdatingFlagAndABadBlockFailsTheApply)
{
    // The flag is set before the reply arrives and has to survive the new update block, which does
    // not mention it.
    RemoteConfig::setUpdating(true);
    apply({ { "k", "1" } }, { { "app_update", QJsonObject { { "version", "1.1.0" } } } });
    EXPECT_TRUE(RemoteConfig::updateInfo().value("isUpdating").toBool());
    EXPECT_EQ(RemoteConfig::updateInfo().value("version").toString(), QStringLiteral("1.1.0"));

    // The map is replaced before the update block is read, so a block that is not an object throws
    // halfway: "k" is already "2" while the version is still the earlier "1.1.0".
    EXPECT_ANY_THROW(apply({ { "k", "2" } }, { { "app_update", "soon" } }));
    EXPECT_EQ(configValue("k"), QStringLiteral("2")) << "the map was already replaced";
    EXPECT_EQ(RemoteConfig::updateInfo().value("version").toString(), QStringLiteral("1.1.0"));

    EXPECT_ANY_THROW(RemoteConfig::applyRemoteConfig({ { "config", "not a map" } }));
}

TEST_F(RemoteConfigApply, StepsOfOtherSubsystemsRunInStageOrderOnTheNewMap)
{
    QStringList seen;
    // Builds a step that notes its name, the marker it reads from the configuration and the
    // language. The marker proves that the step already sees the new map.
    auto record = [&](const QString &name) {
        return [&seen, name](
                   const ConfigApply &a) { seen << name + ":" + configValue("marker") + ":" + a.language; };
    };
    steps << RemoteConfig::addApplyStep(ConfigApplyStage::Services, "menus", record("menus"));
    steps << RemoteConfig::addApplyStep(ConfigApplyStage::RoutingModes, "routing", record("routing"));
    steps << RemoteConfig::addApplyStep(ConfigApplyStage::Services, "internet", record("internet"));
    steps << RemoteConfig::addApplyStep(ConfigApplyStage::Loads, "loads", record("loads"));

    apply({ { "marker", "m1" } });
    // "routing" was added second but runs first, because its stage comes before Services. Within
    // Services, "menus" and "internet" keep the order in which they were added.
    EXPECT_EQ(seen, (QStringList { "routing:m1:en", "menus:m1:en", "internet:m1:en" }))
        << "loads wait for a ready host";

    seen.clear();
    setAppContextReady(true);
    // takeAt(1) is the id of "routing". It also leaves the list, so the teardown does not remove
    // the same step again.
    RemoteConfig::removeApplyStep(steps.takeAt(1));
    apply({ { "marker", "m2" } });
    EXPECT_EQ(seen, (QStringList { "menus:m2:en", "internet:m2:en", "loads:m2:en" }));
}

TEST_F(RemoteConfigApply, UpdateIntervalSchedulesTheNextRefresh)
{
    struct Case
    {
        const char *value;
        int minutes;
    };
    // Zero, text and negative numbers all fall back to 15 minutes.
    const Case cases[] = { { "0", 15 }, { "soon", 15 }, { "-4", 15 }, { "2", 2 }, { "30", 30 } };
    const QDateTime lastFetch = QDateTime::fromString("2026-03-04T05:06:07.000Z", Qt::ISODateWithMs);
    for (const Case &c : cases) {
        ApiService::instance().throttle().lastFetch()["en"]["config"] = lastFetch;
        apply({ { "config_update_interval", c.value } });
        EXPECT_EQ(RemoteConfig::configUpdateInterval(), c.minutes) << c.value;
        // The next refresh is due three minutes before the interval ends, counted from the last
        // fetch: 30 gives 27 minutes after it, and 2 gives one minute before it.
        EXPECT_EQ(RemoteConfig::nextConfig(), spacedUtcText(lastFetch.addSecs((c.minutes - 3) * 60)))
            << c.value;
        EXPECT_TRUE(RemoteConfig::configRefreshTimerActive());
    }
    // The loop formats its expected times with the same helper, so this line checks the helper
    // against a literal, using the result for the value "2".
    EXPECT_EQ(spacedUtcText(lastFetch.addSecs(-60)), QStringLiteral("2026-03-04 05:05:07.000Z"));
}

TEST_F(RemoteConfigApply, HubListsOfTheConfigurationAreMergedIntoTheStoredLists)
{
    savedHosts() = { QStringLiteral("https://kept.example") };
    activeHosts() = { QStringLiteral("https://kept.example") };
    apply({ { "hub_domains", "https://one.example|https://kept.example" },
        { "hub_needles", "https://pages.example/a.html" } });
    // The lists are stored asynchronously. The test waits for the needle list only and then reads
    // the host list at once, so it relies on the host list being stored by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return effects->stored.contains("needleList"); }, 1000));
    EXPECT_TRUE(savedHosts().contains(QStringLiteral("https://one.example")));
    EXPECT_TRUE(savedHosts().contains(QStringLiteral("https://kept.example")));
    // The "|" separates two hosts, one of them already saved, so the merge ends with two entries
    // and not three.
    EXPECT_EQ(effects->stored.value("hostList").size(), 2);
    EXPECT_EQ(needleUrls(), QStringList { QStringLiteral("https://pages.example/a.html") });
    EXPECT_EQ(activeHosts(), QStringList { QStringLiteral("https://kept.example") })
        << "the hosts in play stay";
}

TEST_F(RemoteConfigApply, ServerUpdateTimesAreReplacedByTheReply)
{
    auto &throttle = ApiService::instance().throttle();
    throttle.setServerUpdateTimes(QJsonObject { { "ads", qint64(1700000000000) } });
    // The table of update times is replaced as a whole: "ads" goes because the reply does not list
    // it. The numbers are milliseconds since the epoch.
    apply({}, { { "last_modified", QJsonObject { { "config", qint64(1766300000000) } } } });
    EXPECT_FALSE(throttle.serverUpdateTimes().contains("ads"));
    EXPECT_EQ(throttle.serverUpdateTimes().value("config").toMSecsSinceEpoch(), 1766300000000);
}

} // namespace
