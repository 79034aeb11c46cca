/*
 * Drives the start-up page's state against a fake service: preparing, asking for consent, loading
 * the configuration and account, pruning settings, sending launch events and leaving for the main
 * route. Tests either let the page bring the network up itself through prepare, or set an active
 * host, the current host and the ready flag by hand and call loadInitData directly. The outcome is
 * read from the router, the process-wide ready signal, the preferences and the requests the fake
 * hosts recorded. Timing is shared by the process too, so the fixture shortens it before the page
 * is made and restores it afterwards.
 */
#include "account/user_model.h"
#include "api/api_service.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "core/pages/init_page_state.h"
#include "core/user.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/routes/root_models.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/shell/network/bring_up_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/seen_ad_placements.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTimer>

#include <optional>

namespace {
class InitPage : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        InitPageState::Timing fast;
        fast.launchPoll = std::chrono::milliseconds(1);
        fast.deleteRetryPause = std::chrono::milliseconds(1);
        // Every page state reads this one timing object, including those that tests create later,
        // so a change here reaches them all.
        InitPageState::timing() = fast;
        // The old cache file's path is built from this folder, so deletions stay inside the test's
        // own directory.
        AppValues::setAppSupportDir(dir.path());
        page = new InitPageState(root->router(), root.get());
    }
    void TearDown() override
    {
        // The launch events of a load run on after the page, polling for the
        // ads fetch: they end at their next short poll here, not half a
        // second apart in a later test, where their ad would count.
        ApiService::instance().inFlight().insert(QStringLiteral("ads"), false);
        // Must come before the timing is restored: the leftover polls need the 1 ms pause to end
        // within these 30 ms.
        settle(30);
        InitPageState::timing() = InitPageState::Timing {};
        BringUpFixture::TearDown();
    }
    QList<AppDialogState *> consentDialogs() const
    {
        QList<AppDialogState *> out;
        for (QObject *state : dialogs()) {
            // Other kinds of dialog state are skipped, so a different dialog on screen does not
            // change the count.
            if (auto *consent = qobject_cast<AppDialogState *>(state))
                out << consent;
        }
        return out;
    }
    InitPageState *page = nullptr;
};
} // namespace

// A view made from script gets its window only once it is complete; its work
// still waits for that window's first frame instead of holding the frame back.
TEST_F(InitPage, ViewMadeFromScriptStartsItsWorkAfterTheFirstFrame)
{
    QmlHarness harness;
    std::optional<bool> startedByFirstFrame;
    QObject::connect(
        harness.window(), &QQuickWindow::frameSwapped, harness.window(),
        [&] {
            // Only the first frame is recorded; later ones would see the launch time already
            // written.
            if (!startedByFirstFrame)
                startedByFirstFrame = prefs->containsKey(QStringLiteral("appLaunchTime"));
        },
        Qt::DirectConnection);
    // The page made by the fixture has no view and has not started its work, so the key can only
    // come from the view created below.
    ASSERT_FALSE(prefs->containsKey(QStringLiteral("appLaunchTime")));
    auto *state = new InitPageState(root->router(), root.get());
    QObject *view = harness.create(
        QStringLiteral("InitPage"), { { QStringLiteral("pageState"), QVariant::fromValue(state) } });
    ASSERT_NE(view, nullptr) << harness.lastErrors().toStdString();
    // The frame signal can come from the render thread. The direct connection reads the key at the
    // swap itself; a queued call might run after the work had begun and report true for a correct
    // order.
    ASSERT_TRUE(waitUntil([&] { return startedByFirstFrame.has_value(); }, 5000));
    EXPECT_FALSE(*startedByFirstFrame) << "the work ran before the first frame";
    EXPECT_TRUE(waitUntil([&] { return prefs->containsKey(QStringLiteral("appLaunchTime")); }, 5000));
}

TEST_F(InitPage, FirstStartAsksConsentAgainAfterADeclineThenLeavesInit)
{
    waitOrThrow(page->prepare(), std::chrono::seconds(10));
    const std::optional<QString> installed = prefs->getString(QStringLiteral("appInstallTime"));
    ASSERT_TRUE(installed);
    // The install time is stored in UTC, which the trailing Z marks.
    EXPECT_TRUE(installed->endsWith(QLatin1Char('Z')));
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("appLaunchTime")));
    // Preparing alone does not leave the page; that waits for consent.
    EXPECT_EQ(root->router()->location(), QStringLiteral("/init"));

    ASSERT_TRUE(waitUntil([this] { return consentDialogs().size() == 1; }, 10000))
        << dialogKinds().join(',').toStdString();
    // Progress is already full when the dialog appears, so the answer is the only thing still
    // awaited.
    EXPECT_EQ(page->progressSteps(), InitPageState::kFullSteps);
    EXPECT_EQ(page->progressText(), QStringLiteral("100%"));
    // The wait that follows needs one dialog on screen and the page itself counting it as open:
    // "!open == false" holds exactly when open is true.
    consentDialogs().first()->cancel();
    // Declined: the dialog comes back, nothing moves on.
    ASSERT_TRUE(waitUntil(
        [this] { return consentDialogs().size() == 1 && !page->consentDialogOpen() == false; }, 3000));
    // A decline must neither release those waiting for the router nor record an agreement.
    EXPECT_FALSE(routerReady().isCompleted());
    EXPECT_FALSE(NetworkBringUp::isPrivacyPolicyAgreed());
    consentDialogs().first()->confirm();
    ASSERT_TRUE(waitUntil([] { return routerReady().isCompleted(); }, 5000));
    EXPECT_TRUE(NetworkBringUp::isPrivacyPolicyAgreed());
    EXPECT_EQ(root->router()->location(), QStringLiteral("/"));

    // A later start writes only the launch time.
    waitOrThrow(prefs->setString(QStringLiteral("appLaunchTime"), QStringLiteral("old")));
    // A second state plays the next start of the app. The install time must keep its first value,
    // while the "old" launch time is replaced.
    auto *second = new InitPageState(root->router(), root.get());
    waitOrThrow(second->prepare(), std::chrono::seconds(10));
    EXPECT_EQ(prefs->getString(QStringLiteral("appInstallTime")), installed);
    EXPECT_NE(prefs->getString(QStringLiteral("appLaunchTime")), std::optional<QString>("old"));
}

TEST_F(InitPage, OverlappingRunsShowOneConsentDialog)
{
    // Each run of the start-up data ends in goNext; two of them meet here.
    QCoro::Task<> first = page->goNext(std::nullopt);
    // A QCoro task starts running when it is called, so both runs are under way before the event
    // loop turns.
    QCoro::Task<> second = page->goNext(std::nullopt);
    ASSERT_TRUE(waitUntil([this] { return !consentDialogs().isEmpty(); }, 10000));
    // Leaves a second dialog time to appear; without this pause the count could be taken too
    // early.
    settle(200);
    EXPECT_EQ(consentDialogs().size(), 1)
        << dialogKinds().join(',').toStdString() << page->errorText().toStdString();
    // One answer has to release both runs, since both are awaited below.
    consentDialogs().first()->confirm();
    waitOrThrow(std::move(first), std::chrono::seconds(10));
    waitOrThrow(std::move(second), std::chrono::seconds(10));
    EXPECT_TRUE(routerReady().isCompleted());
    EXPECT_TRUE(consentDialogs().isEmpty());
}

TEST_F(InitPage, PruneKeepsOnlyTheKnownSettings)
{
    // With consent already stored, goNext has no dialog to wait for and goes on to the pruning.
    agree();
    // Two unknown keys and two known ones, so the test shows both that pruning removes and that it
    // spares.
    for (const char *key : { "leftover", "splitRouteRules", "poster_sender_name", "hideDNSModeTip" })
        waitOrThrow(prefs->setString(QString::fromLatin1(key), QStringLiteral("x")));
    waitOrThrow(page->goNext(std::nullopt), std::chrono::seconds(5));
    settle(50);
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("leftover")));
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("hideDNSModeTip")));
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("splitRouteRules")));
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("poster_sender_name")));
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("privacyPolicyAgreed")));
    // Pins the size of the list: a setting missing from it would be deleted at start-up, so a new
    // key has to be added there and counted here.
    EXPECT_EQ(InitPageState::knownSettingKeys().size(), 41);
}

TEST_F(InitPage, SavedHostOfANonAdministratorIsDroppedWithTheAppId)
{
    // This host does answer, as the next test shows, so it is dropped because nobody with the
    // admin role is signed in, not because it is out of reach.
    waitOrThrow(prefs->setString(QStringLiteral("host"), fake.hosts().at(1)->httpBase()));
    waitOrThrow(prefs->setString(QStringLiteral("app"), QStringLiteral("tesmo")));
    // The id in memory is set along with the stored one, so the test can see both being put back.
    AppValues::setAppId(QStringLiteral("tesmo"));
    waitOrThrow(page->prepare(), std::chrono::seconds(10));
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("host")));
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("app")));
    EXPECT_EQ(AppValues::appId(), QStringLiteral("korvinet"));
}

TEST_F(InitPage, SavedHostOfAnAdministratorIsUsedWhenItAnswers)
{
    // The second host, so the final check can tell the saved choice from the first host in the
    // list.
    const QString saved = fake.hosts().at(1)->httpBase();
    waitOrThrow(prefs->setString(QStringLiteral("host"), saved));
    User admin;
    admin.token = QStringLiteral("t");
    admin.roles = { QStringLiteral("admin") };
    // The role has to be known before preparing, which is when the saved host is kept or dropped.
    root->userModel()->setUser(admin);
    waitOrThrow(page->prepare(), std::chrono::seconds(10));
    EXPECT_TRUE(appContextReady());
    // Gives a host choice still running in the background time to finish; the saved host must
    // still be current afterwards.
    settle(300);
    EXPECT_EQ(currentApiHost(), saved);
    EXPECT_TRUE(prefs->containsKey(QStringLiteral("host")));
}

TEST_F(InitPage, LegacyCacheFileIsTriedSixTimesAndOnlyForPlainAppIds)
{
    const QString path = dir.filePath(QStringLiteral("korvinet.json"));
    EXPECT_EQ(InitPageState::legacyCacheFilePath(), std::optional<QString>(path));
    // A folder in the file's place: no removal succeeds, whoever runs the test.
    InitPageState::Timing paced = InitPageState::timing();
    // Long enough to measure: five pauses of 40 ms make 200 ms, against 5 ms with the fixture's
    // timing.
    paced.deleteRetryPause = std::chrono::milliseconds(40);
    InitPageState::timing() = paced;
    ASSERT_TRUE(QDir().mkpath(path));
    QElapsedTimer took;
    took.start();
    waitOrThrow(InitPageState::deleteLegacyCacheFile(path), std::chrono::seconds(10));
    // Six tries with five pauses between them (a timer may fire a little early).
    EXPECT_GE(took.elapsed(), 5 * 40 - 10);
    // Running out of tries is not an error: the call returns normally and leaves the folder where
    // it is.
    EXPECT_TRUE(QFileInfo(path).isDir());

    // Removable before the tries run out: the next try takes it.
    QTimer::singleShot(100, [&path] {
        // Runs about 100 ms in. With tries near 0, 40, 80 and 120 ms, the first three meet the
        // folder and the fourth finds a file it can remove.
        QDir().rmdir(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    });
    waitOrThrow(InitPageState::deleteLegacyCacheFile(path), std::chrono::seconds(10));
    EXPECT_FALSE(QFile::exists(path));

    // The id becomes part of a path, so separators, a double dot even inside a name, and an empty
    // id give no path at all. A single dot, a dash or an underscore is accepted, as the last check
    // shows.
    for (const char *id : { "../prefs", "a/b", "..", "x..y", "" }) {
        AppValues::setAppId(QString::fromLatin1(id));
        EXPECT_EQ(InitPageState::legacyCacheFilePath(), std::nullopt) << id;
    }
    AppValues::setAppId(QStringLiteral("tesmo_2.b-c"));
    EXPECT_EQ(InitPageState::legacyCacheFilePath(), std::optional<QString>(dir.filePath("tesmo_2.b-c.json")));
}

TEST_F(InitPage, LaunchEventsWaitForTheAdsFetch)
{
    QStringList ads;
    SeenAdPlacements seen(ads, { "launch" });
    // Without consent: nothing.
    waitOrThrow(InitPageState::sendLaunchEvents());
    EXPECT_TRUE(ads.isEmpty());
    agree();
    // A reference to the live table, so edits here are what the polling sees. True means the fetch
    // is running, false that it has ended, and a missing entry that it has not been started.
    QHash<QString, bool> &inFlight = ApiService::instance().inFlight();
    inFlight.insert(QStringLiteral("ads"), true);
    QCoro::Task<> sending = InitPageState::sendLaunchEvents();
    // Some 30 polls of 1 ms at most, well short of the 120 after which the events go out
    // regardless, so silence here is due to the flag.
    settle(30);
    EXPECT_TRUE(ads.isEmpty());
    inFlight.insert(QStringLiteral("ads"), false);
    waitOrThrow(std::move(sending));
    EXPECT_EQ(ads, QStringList { "launch" });
    // A fetch flag never set: after the last of the 120 waits.
    inFlight.remove(QStringLiteral("ads"));
    // Takes at least 120 ms with the 1 ms poll, then sends all the same: a fetch that never starts
    // delays the events but does not cancel them.
    waitOrThrow(InitPageState::sendLaunchEvents());
    EXPECT_EQ(ads, QStringList({ "launch", "launch" }));
}

TEST_F(InitPage, SilentConfigurationStopsWithTheErrorShown)
{
    agree();
    // Changes the shared timing in place; TearDown puts the defaults back.
    InitPageState::timing().requestTimeout = std::chrono::milliseconds(200);
    activeHosts() << fake.hosts().at(0)->httpBase();
    setCurrentHost(fake.hosts().at(0)->httpBase());
    // With a host chosen and the context marked ready, the load has a working network and gets as
    // far as the configuration request.
    setAppContextReady(true);
    // The request is neither answered nor refused, so only the 200 ms limit can end it.
    fake.hosts().at(0)->addFault(FakeFault::hang().onPath(QStringLiteral("/api/v3/configurations")));
    waitOrThrow(page->loadInitData(), std::chrono::seconds(10));
    // The configuration's own time-out, not any other failure.
    EXPECT_TRUE(page->errorText().contains(QStringLiteral("9408"))) << page->errorText().toStdString();
    EXPECT_FALSE(routerReady().isCompleted());
    EXPECT_EQ(root->router()->location(), QStringLiteral("/init"));
}

// The service's default routing mode counts only while the user has made no
// choice of their own; "split" in any letter case means split, anything
// else global.
TEST_F(InitPage, DefaultRoutingModeAppliesOnlyWithoutAStoredChoice)
{
    agree();
    activeHosts() << fake.hosts().at(0)->httpBase();
    setCurrentHost(fake.hosts().at(0)->httpBase());
    setAppContextReady(true);
    // The tunnel's own mode setting shows what the page chose.
    auto *vpn = new VpnModel;
    // Registered before any run starts, so the page finds this model when it applies a mode.
    ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
    const struct
    {
        std::optional<bool> stored;
        const char *remote; // null: absent
        // What globalMode holds afterwards: false for split, true for global, and an empty list
        // when nothing may be written. Rows with a stored choice leave the loop before this is
        // compared.
        QList<bool> expected;
    } cases[] = {
        { std::nullopt, "split", { false } },
        { std::nullopt, "SPLIT", { false } },
        { std::nullopt, "Split", { false } },
        { std::nullopt, "global", { true } },
        { std::nullopt, "", { true } },
        { std::nullopt, nullptr, {} },
        { true, "split", {} },
        { false, "global", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.remote ? c.remote : "(absent)") + " stored "
            + (c.stored ? (*c.stored ? "true" : "false") : "none"));
        QJsonObject values = FakeRemoteConfig::defaultValues();
        // Removed first, so the row without a value really has none. An empty string is a value,
        // and counts as global.
        values.remove(QStringLiteral("default_routing_mode"));
        if (c.remote)
            values.insert(QStringLiteral("default_routing_mode"), QString::fromLatin1(c.remote));
        FakeRemoteConfig::setValues(values);
        // Whether or not this load fetches again, it sees the same value.
        if (c.remote)
            ConfigConsts::set(QStringLiteral("default_routing_mode"), QString::fromLatin1(c.remote));
        else
            ConfigConsts::remove(QStringLiteral("default_routing_mode"));
        if (c.stored)
            waitOrThrow(prefs->setBool(QStringLiteral("globalMode"), *c.stored));
        else
            waitOrThrow(prefs->remove(QStringLiteral("globalMode")));
        // A fresh state for each row, as a new start of the app would have.
        auto *run = new InitPageState(root->router(), root.get());
        waitOrThrow(run->loadInitData(), std::chrono::seconds(10));
        // Each stored choice is the opposite of what the service asks for: true against split,
        // false against global. Applying the remote mode by mistake would therefore show.
        if (c.stored) {
            // The user's own choice stays.
            EXPECT_EQ(prefs->getBool(QStringLiteral("globalMode")), c.stored);
            continue;
        }
        QList<bool> chosen;
        // Tells an absent key from a stored false, which reading with a default alone would merge.
        if (prefs->containsKey(QStringLiteral("globalMode")))
            chosen << prefs->getBool(QStringLiteral("globalMode")).value_or(false);
        EXPECT_EQ(chosen, c.expected);
    }
    // The fake's values outlive the test, so the defaults go back for whichever runs next.
    FakeRemoteConfig::reset();
}

// The first load's account steps against the service: a good session is
// refreshed and its entitlements loaded; a refused one is signed out with no
// dialog and no revoke, and loads none. The device registers either way.
TEST_F(InitPage, TheFirstLoadRunsTheAccountStepsAgainstTheService)
{
    const struct
    {
        const char *name;
        bool refused;
    } rows[] = { { "good session", false }, { "refused session", true } };
    agree();
    activeHosts() << fake.hosts().at(0)->httpBase();
    setCurrentHost(fake.hosts().at(0)->httpBase());
    setAppContextReady(true);
    FakeHost *host = fake.hosts().at(0);
    // Counts what the first host received on a path; the rows below are judged by these requests
    // as well as by the user's state.
    const auto requests
        = [host](const char *path) { return host->requestsTo(QString::fromLatin1(path)).size(); };
    const QString sessionTitle = LocaleModel::instance().translate(QStringLiteral("device_logged_out_title"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAccountStore::reset();
        // Cleared before signing in, so the zero counts for the refused session cover the sign-in
        // as well as the load.
        host->clearRequests();
        ASSERT_NO_FATAL_FAILURE(signInAccount());
        UserModel *user = rootModels().user;
        // Forgets when things were last fetched, so the second row asks the service again instead
        // of relying on the first row's fetches.
        ApiService::instance().clearFetchTimes();
        if (row.refused)
            FakeAccountStore::instance().setStatusScript(
                QStringLiteral("1001"), FakeStatusScript::InvalidUser);
        auto *run = new InitPageState(root->router(), root.get());
        waitOrThrow(run->loadInitData(), std::chrono::seconds(10));
        // Registration may go to either version of the path, and may still be on its way when the
        // load returns, hence the sum and the wait.
        EXPECT_TRUE(waitUntil(
            [&] { return requests("/api/v3/device/register") + requests("/api/v2/device/register") > 0; },
            5000));
        if (row.refused) {
            EXPECT_TRUE(waitUntil([&] { return !user->isSignedIn(); }, 5000));
            // A request sent just after the sign-out would still arrive within this pause, so the
            // zero counts that follow mean something.
            settle(50);
            EXPECT_EQ(requests("/api/v3/user/access/get"), 0);
            EXPECT_EQ(requests("/api/v3/user/token/delete"), 0);
            // Other dialogs may be open; only the one with the signed-out title is ruled out.
            for (QObject *state : dialogs())
                EXPECT_NE(state->property("title").toString(), sessionTitle) << "no dialog at start-up";
        } else {
            EXPECT_TRUE(user->isSignedIn());
            EXPECT_GT(requests("/api/v3/user/access/get"), 0);
        }
        closeDialogs();
    }
}

// The check-in state is asked for only after a user refresh that went
// through; a refused refresh that keeps the user asks nothing.
TEST_F(InitPage, TheCheckInStateFollowsOnlyAGoodUserRefresh)
{
    const struct
    {
        const char *name;
        // Empty leaves the service answering normally.
        std::optional<FakeStatusScript> script;
        int checkIns;
    } rows[] = { { "good refresh", std::nullopt, 1 },
        { "failed refresh", FakeStatusScript::FailWithoutReason, 0 } };
    agree();
    activeHosts() << fake.hosts().at(0)->httpBase();
    setCurrentHost(fake.hosts().at(0)->httpBase());
    setAppContextReady(true);
    FakeHost *host = fake.hosts().at(0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAccountStore::reset();
        ASSERT_NO_FATAL_FAILURE(signInAccount());
        ApiService::instance().clearFetchTimes();
        if (row.script)
            FakeAccountStore::instance().setStatusScript(QStringLiteral("1001"), *row.script);
        // Cleared after signing in, so the counts below belong to the load alone.
        host->clearRequests();
        auto *run = new InitPageState(root->router(), root.get());
        waitOrThrow(run->loadInitData(), std::chrono::seconds(10));
        // The check-in request follows the refresh and may come after the load has returned; the
        // pause also lets an unwanted one show itself.
        settle(300);
        // Holds in both rows: the refresh was tried and the user kept, so zero check-ins come from
        // the failed refresh, not from a missing one or a sign-out.
        EXPECT_GT(host->requestsTo(QStringLiteral("/api/v3/user/get")).size(), 0);
        EXPECT_TRUE(rootModels().user->isSignedIn());
        EXPECT_EQ(host->requestsTo(QStringLiteral("/api/v3/user/checkin")).size(), row.checkIns);
        closeDialogs();
    }
}

// A good configuration starts the launch events at once: they do not wait
// for the user's entitlements, nor for anything else of the load.
TEST_F(InitPage, TheLaunchEventsFollowTheConfigurationWithoutWaitingForTheEntitlements)
{
    QStringList ads;
    SeenAdPlacements seen(ads, { "launch" });
    agree();
    activeHosts() << fake.hosts().at(0)->httpBase();
    setCurrentHost(fake.hosts().at(0)->httpBase());
    setAppContextReady(true);
    ASSERT_NO_FATAL_FAILURE(signInAccount());
    // Without this the entitlements might count as recently fetched, and there would be no reply
    // to hold.
    ApiService::instance().clearFetchTimes();
    fake.holdReplies(QStringLiteral("/api/v3/user/access/get"));
    // Started but not awaited: it cannot finish until the held reply is released.
    QCoro::Task<> load = page->loadInitData();
    // A held reply proves that the load has reached the entitlements request, so events seen from
    // here on did not wait for its answer.
    ASSERT_TRUE(waitUntil([&] { return fake.heldCount() > 0; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !ads.isEmpty(); }, 3000))
        << "no launch events while entitlements load";
    // Leaving the page, unlike the launch events, does wait for the entitlements.
    EXPECT_FALSE(routerReady().isCompleted());
    fake.releaseHeld();
    waitOrThrow(std::move(load), std::chrono::seconds(10));
    // Still a single event once the load is over: finishing it must not send the launch events
    // again.
    EXPECT_EQ(ads, QStringList { "launch" });
    EXPECT_TRUE(routerReady().isCompleted());
}
