/*
 * Plays the app's return to the foreground against fake hosts and checks what follows: the
 * configuration request, the wakeup ad, the check-in status and the user refresh. Most cases await
 * onAppResumed() directly, and one goes through AppLifecycle to show that the handler is started
 * from there. ready() puts an answering host in place first, so that a return runs the refreshes
 * instead of bringing the network up. The clock, the fetch times and the next check-in time are
 * shared by the whole process, so a test that depends on them sets them itself before the return.
 */
#include "account/user_model.h"
#include "api/api_service.h"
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
        // The delay is static and outlives the fixture, so TearDown() has to put its 300 ms back.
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
    // Sets the state that a finished bring-up would leave, without running one. A test that leaves
    // this call out takes the bring-up path instead.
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
    // The second return falls within the minute and adds no request, while the wakeup ad has no
    // such limit and shows both times.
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
    // The bring-up can outlast the awaited handler. Counting before it ends, or without the short
    // settle, could miss a late second configuration request.
    ASSERT_TRUE(waitUntil([] { return !NetworkBringUp::running(); }, 5000));
    settle(100);
    // Only the bring-up's reload asked for the configuration.
    EXPECT_EQ(configRequests(), 1);
    EXPECT_TRUE(appContextReady());
}

TEST_F(HomeResume, ComingBackFromAFullScreenAdShowsNoWakeupAd)
{
    ready();
    // The flag works once: the first return finds it true, shows no ad and stores false, so the
    // second return shows the ad again.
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
    // A return is a hide followed by a show. The handler is not called here, so an ad can only
    // come through the lifecycle.
    AppLifecycle::instance().windowVisibilityChanged(false);
    AppLifecycle::instance().windowVisibilityChanged(true);
    ASSERT_TRUE(waitUntil([this] { return ads.size() == 1; }, 3000));
}

TEST_F(HomeResume, TheCheckInStatusIsAskedAgainOnceItsRefetchTimeHasPassed)
{
    ready();
    UserModel *users = root->userModel();
    int refreshes = 0;
    QObject::connect(users, &UserModel::checkInStatusRefreshAsked, [&refreshes] { ++refreshes; });
    UserModel::nextCheckInStatusTime() = Clock::now().addSecs(600);
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_EQ(refreshes, 0) << "not yet due";
    UserModel::nextCheckInStatusTime() = Clock::now().addSecs(-1);
    settle(1100);
    waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
    EXPECT_EQ(refreshes, 1);
    UserModel::nextCheckInStatusTime().reset();
}

// The check-in state is asked for after the configuration has come, not
// while it is still on its way.
TEST_F(HomeResume, TheCheckInRefreshFollowsTheConfiguration)
{
    ready();
    ASSERT_NO_FATAL_FAILURE(signInAccount());
    FakeHost *host = fake.hosts().at(0);
    const auto checkIns = [host] { return host->requestsTo(QStringLiteral("/api/v3/user/checkin")).size(); };
    // The sign-in's own check-in request lands first.
    ASSERT_TRUE(waitUntil([&] { return checkIns() > 0; }, 3000));
    settle(100);
    UserModel::nextCheckInStatusTime() = Clock::now().addSecs(-1);
    // Clearing must come before the mark below, or it would wipe the mark too.
    ApiService::instance().clearFetchTimes();
    // The user was refreshed just now: the return asks for it within its interval only.
    ApiService::instance().markFetched(QStringLiteral("user_status"));
    host->clearRequests();
    fake.holdReplies(QStringLiteral("/api/v3/configurations"));
    // A QCoro task starts running at once, so the handler gets as far as the held configuration
    // reply while the test goes on and looks at the requests.
    QCoro::Task<> resume = home->refreshes()->onAppResumed();
    ASSERT_TRUE(waitUntil([this] { return fake.heldCount() > 0; }, 10000));
    // Gives a check-in request sent too early the time to arrive, as the count would otherwise be
    // zero in any case.
    settle(200);
    EXPECT_EQ(checkIns(), 0) << "asked before the configuration came";
    fake.releaseHeld();
    waitOrThrow(std::move(resume), std::chrono::seconds(10));
    EXPECT_TRUE(waitUntil([&] { return checkIns() == 1; }, 3000)) << checkIns();
    UserModel::nextCheckInStatusTime().reset();
}

// The least time between user refreshes on return follows the plan time
// left alone: 300 s while any is left, used-up traffic or not; 15 s without.
TEST_F(HomeResume, TheUserRefreshIntervalFollowsThePlanTimeLeft)
{
    const struct
    {
        const char *name;
        const char *end;
        double flow;
        qsizetype refreshes; // of two returns 20 s apart
    } rows[] = {
        { "time and traffic left", "2099-01-01 00:00:00", 5e9, 1 },
        { "time left, traffic used up", "2099-01-01 00:00:00", 0, 1 },
        { "no time left", "2001-01-01 00:00:00", 5e9, 2 },
    };
    ready();
    FakeHost *host = fake.hosts().at(0);
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAccountStore::reset();
        FakeAccount account;
        account.uid = QString::number(2000 + n);
        account.name = QStringLiteral("user") + account.uid;
        account.end = QString::fromLatin1(row.end);
        account.flow = row.flow;
        FakeAccountStore::instance().addAccount(account);
        const QString token = QStringLiteral("tok-") + account.uid;
        FakeAccountStore::instance().addToken(account.uid, token);
        UserRefreshOptions signIn;
        signIn.token = token;
        waitOrThrow(rootModels().user->refreshUser(signIn), std::chrono::seconds(10));
        ASSERT_TRUE(rootModels().user->isSignedIn());
        // Makes sure the account really has the plan time its row stands for, since one refresh is
        // expected only with time left.
        EXPECT_EQ(rootModels().user->timeLeft() >= std::chrono::seconds(1), row.refreshes == 1);
        ApiService::instance().clearFetchTimes();
        host->clearRequests();
        // A fixed clock puts the returns exactly 20 s apart: below 300 s the second asks for
        // nothing, above 15 s it asks again.
        Clock::setNowForTests(QDateTime::currentDateTimeUtc());
        waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
        Clock::advanceForTests(20000);
        waitOrThrow(home->refreshes()->onAppResumed(), std::chrono::seconds(10));
        EXPECT_EQ(host->requestsTo(QStringLiteral("/api/v3/user/get")).size(), row.refreshes);
        Clock::resetForTests();
        ++n;
    }
}
