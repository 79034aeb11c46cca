/*
 * Checks when a started AppRootState requests region names, by reading the requests a fake host
 * has recorded, and how flag paths respond to missing images and masking. The fixture builds the
 * app graph, makes the fake host the current one and installs its own locale model before starting
 * the root state. Configuration applies and language switches then set off requests, whose answers
 * fill the root state's node model. Much of the state involved is process-wide, so it is reset on
 * both sides of a test.
 */
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "app/app_graph.h"
#include "app/app_root.h"
#include "connection/node_model.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/node_endpoints.h"
#include "tests/support/task_wait.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// The mounted root view reloads the region names of its node model when the
// configuration is applied and when the language is switched.
class RegionReload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        ServiceRegistry::instance().resetForTests();
        // Registered ahead of the graph, so the API service is already in the registry when the
        // graph is built.
        ServiceRegistry::instance().registerInstance<ApiService>(new ApiService());
        buildAppGraph(AppBoundaries {}, nullptr);
        FakeNodes::reset();
        host = fake.addHost();
        // The fake host becomes the only active host and the current one, so API requests end up
        // in its record.
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);

        previousLocale = &LocaleModel::instance();
        // The model is passed as a parameter because a coroutine keeps its parameters in its own
        // frame, while a capture would belong to the temporary lambda.
        QCoro::waitFor([](LocaleModel *m) -> QCoro::Task<> { co_await m->ready(); }(&locale));
        LocaleModel::setInstance(&locale);
        routerReady().resetForTests();
        // Created after the locale is ready and installed, so the root state works with the model
        // that the tests switch.
        state = std::make_unique<AppRootState>();
        state->start();
    }
    void TearDown() override
    {
        // The root state goes first, while the locale and registry it uses still exist. The
        // previous locale must then be put back before the fixture's own is destroyed, or the
        // global instance would dangle.
        state.reset();
        settle(50);
        routerReady().resetForTests();
        LocaleModel::setInstance(previousLocale);
        ServiceRegistry::instance().resetForTests();
        FakeNodes::reset();
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        RemoteConfig::resetForTests();
    }
    // The languages of the region-name requests the fake host took, in order.
    QStringList regionLanguages() const
    {
        // Other paths are skipped and repeats are kept, so two requests for "en" give two entries.
        QStringList out;
        for (const FakeRequest &r : host->requests())
            if (r.path == QLatin1String("/api/v3/node/region"))
                out << r.params.value(QStringLiteral("lang")).toString();
        return out;
    }
    static void apply(const QString &language)
    {
        // The configuration is empty, so what matters here is the apply itself and the language it
        // carries.
        RemoteConfig::applyRemoteConfig(
            QJsonObject { { QStringLiteral("config"), QJsonObject {} } }, language, 5s);
    }

    FakeService fake;
    FakeHost *host = nullptr;
    // Starts in English, so switching to "zh_hans" is a real change.
    LocaleModel locale { nullptr, nullptr, QStringLiteral("en_US") };
    LocaleModel *previousLocale = nullptr;
    std::unique_ptr<AppRootState> state;
};
} // namespace

TEST_F(RegionReload, ConfigApplyLoadsTheRegionNamesOfItsLanguage)
{
    setAppContextReady(false);
    apply(QStringLiteral("en"));
    // Nothing can be awaited when no request is expected, so the test allows a fixed time for one
    // to show up.
    settle(200);
    EXPECT_TRUE(regionLanguages().isEmpty()) << "no reload before a host has answered";

    setAppContextReady(true);
    apply(QStringLiteral("zh_hans"));
    ASSERT_TRUE(waitUntil([&] { return !regionLanguages().isEmpty(); }, 3000));
    // The exact list also shows that the earlier "en" apply was dropped and not sent late once the
    // context became ready.
    EXPECT_EQ(regionLanguages(), QStringList { "zh_hans" });
    // The host records a request before its answer has been stored, so the names need a wait of
    // their own.
    ASSERT_TRUE(waitUntil([&] { return state->nodeModel()->regionNames.contains("zh_hans"); }, 3000));
    EXPECT_EQ(state->nodeModel()->regionNames.value("zh_hans").value("jp"), QString::fromUtf8("日本"));

    // The state is closed but not destroyed, so this tests that closing alone stops the reloads.
    state->close();
    apply(QStringLiteral("en"));
    settle(200);
    EXPECT_EQ(regionLanguages(), QStringList { "zh_hans" }) << "a closed root view reloads nothing";
}

TEST_F(RegionReload, LanguageSwitchLoadsTheRegionNamesOfTheNewLanguage)
{
    locale.switchLanguage(QStringLiteral("zh_hans"));
    ASSERT_TRUE(waitUntil([&] { return !regionLanguages().isEmpty(); }, 3000));
    EXPECT_EQ(regionLanguages().first(), "zh_hans");
    ASSERT_TRUE(waitUntil([&] { return state->nodeModel()->regionNames.contains("zh_hans"); }, 3000));

    state->close();
    // Counted after closing, so earlier requests are left out and only the next switch could raise
    // the number.
    const qsizetype before = regionLanguages().size();
    locale.switchLanguage(QStringLiteral("en"));
    settle(200);
    EXPECT_EQ(regionLanguages().size(), before) << "a closed root view reloads nothing";
}

// Flags load through the compiled-in images, and the configuration's masking
// turns every flag into the alias flag.
TEST_F(RegionReload, FlagsFollowTheImagesAndTheConfigurationsMasking)
{
    NodeModel *nodes = state->nodeModel();
    // The part after the underscore is dropped: "jp_2" uses the image of "jp".
    EXPECT_EQ(nodes->flagAssetPath("jp_2"), "assets/images/flag/jp.png");
    // One region has a flag image and the other has none, so a single load covers both outcomes.
    FakeNodes::setList(
        QJsonArray { QJsonObject { { "mode", "vip" }, { "region", "jp_2" }, { "host", "a.test" } },
            QJsonObject { { "mode", "vip" }, { "region", "x0" }, { "host", "b.test" } } });
    waitOrThrow(nodes->loadNodes());
    EXPECT_EQ(nodes->failedFlagCountries, QSet<QString> { "x0" }) << "a country without a flag image";
    EXPECT_NE(nodes->flagAssetPath("x0"), "assets/images/flag/x0.png");

    // The masking value is itself JSON held in a string, and its "*" key covers every region. It
    // takes effect within the call, so the paths are compared without a wait.
    RemoteConfig::applyRemoteConfig(
        QJsonObject { { "config", QJsonObject { { "node_region_masking", R"({"*": "true"})" } } } }, "en",
        5s);
    EXPECT_EQ(nodes->flagAssetPath("jp_2"), nodes->flagAssetPath("x0")) << "masked: every flag is the alias";
}
