#include "account/user_model.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "shell/pages/home_page_state.h"
#include "shell/pages/home_refreshes.h"
#include "tests/shell/network/bring_up_fixture.h"
#include "tests/support/seen_ad_placements.h"

namespace {
class HomeResume : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        agree();
        HomeRefreshes::homePopupDelay = std::chrono::milliseconds(1);
        seenAds = std::make_unique<SeenAdPlacements>(ads);
        home = new HomePageState(root->router(), root.get());
    }
    void TearDown() override
    {
        HomeRefreshes::homePopupDelay = std::chrono::milliseconds(300);
        AppLifecycle::instance().resetForTests();
        BringUpFixture::TearDown();
    }
    void ready()
    {
        // An answering host must be one of the active hosts.
        activeHosts() << fake.hosts().at(0)->httpBase();
        setCurrentHost(fake.hosts().at(0)->httpBase());
        setAppContextReady(true);
        updateHostInList();
    }

    HomePageState *home = nullptr;
    QStringList ads;
    std::unique_ptr<SeenAdPlacements> seenAds;
};
} // namespace

TEST_F(HomeResume, TwoReturnsWithinAMinuteRequestTheConfigurationOnce)
{
    ready();
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_EQ(configRequests(), 1);
    EXPECT_EQ(ads, QStringList({ "wakeup", "wakeup" }));
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("appLaunchTime")));
    // A host is ready: no retry timer.
    EXPECT_FALSE(home->retryTimer().isActive());
}

TEST_F(HomeResume, WithoutAReadyHostAReturnBringsTheNetworkUpAndSkipsTheRefreshes)
{
    EXPECT_TRUE(home->retryTimer().isActive());
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_GT(pings(), 0);
    ASSERT_TRUE(waitUntil([] { return !NetworkBringUp::running(); }, 5000));
    settle(100);
    // Only the bring-up's reload asked for the configuration.
    EXPECT_EQ(configRequests(), 1);
    EXPECT_TRUE(appContextReady());
}

TEST_F(HomeResume, ComingBackFromAFullScreenAdShowsNoWakeupAd)
{
    ready();
    waitOrThrow(prefs->setBool(QStringLiteral("lastInterstitialAdOpened"), true));
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_TRUE(ads.isEmpty());
    EXPECT_EQ(prefs->getBool(QStringLiteral("lastInterstitialAdOpened")), std::optional<bool>(false));
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_EQ(ads, QStringList { "wakeup" });
}

TEST_F(HomeResume, TheLifecycleStartsTheHandler)
{
    ready();
    AppLifecycle::instance().resetForTests();
    AppLifecycle::instance().windowVisibilityChanged(false);
    AppLifecycle::instance().windowVisibilityChanged(true);
    ASSERT_TRUE(waitUntil([this] { return ads.size() == 1; }, 3000));
}

TEST_F(HomeResume, TheCheckInStatusIsAskedAgainOnceItsRefetchTimeHasPassed)
{
    ready();
    UserModel *users = root->userModel();
    int refreshes = 0;
    UserModel::Hooks hooks = users->hooks();
    hooks.refreshCheckInStatus = [&refreshes] { ++refreshes; };
    users->setHooks(hooks);
    UserModel::nextCheckInStatusTime() = Clock::now().addSecs(600);
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_EQ(refreshes, 0) << "not yet due";
    UserModel::nextCheckInStatusTime() = Clock::now().addSecs(-1);
    settle(1100);
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_EQ(refreshes, 1);
    UserModel::nextCheckInStatusTime().reset();
}
