// Ending a session: refusals, the device-logged-out dialog and its
// follow-up, sign-out with and without a ready app context, token removal,
// and replies that arrive for a session that has ended.
#include "account/account_start_up.h"
#include "tests/account/account_fixture.h"

#include "core/locale_model.h"
#include "platform/clock.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"
#include "platform/router_navigator_key.h"

namespace {

// Drives the account models against a fake server and checks what remains once a session ends by
// refusal, by sign-out or by another account taking over. Most tests sign in, trigger the ending,
// then look at the current user, the stored record, the dialogs shown and the requests sent.
// Replies and storage work run asynchronously, so an expected event is polled for with a timeout,
// while an event that must not happen is checked only after a pause long enough for it to have
// shown up.
class SessionEnd : public AccountFixture
{
protected:
    // Wraps the text in an exception pointer without throwing, so a refusal can be handed straight
    // to a model's error handler with no server reply behind it.
    std::exception_ptr refusal(const char *text = "invalid token")
    {
        return std::make_exception_ptr(TracedException(QString::fromLatin1(text)));
    }
    // Polls until the dialog flag drops, for up to three seconds. It also returns true at once if
    // no dialog was ever raised, so tests pair it with a check on what the presenter showed.
    bool followUpDone()
    {
        return waitUntil([&] { return !users->sessionDialogShown(); }, 3000);
    }
    std::optional<QString> storedUser() { return run(secureRead(QStringLiteral("user"))); }
    // Counts calls to the delete endpoint, which serves both sign-out and the removal of another
    // device's token.
    qsizetype revokes() const { return requestsTo(QStringLiteral("/api/v3/user/token/delete")); }
};

TEST_F(SessionEnd, ABurstOfRefusalsShowsOneDialog)
{
    signInAlice();
    rootRouter->go(QStringLiteral("/store"));
    // Three refusals with two different texts arrive through two models within one turn. They have
    // to share one flag, or the presenter would record more than one dialog.
    users->handleError(refusal());
    users->handleError(refusal("invalid user"));
    access->handleError(refusal());
    EXPECT_TRUE(users->sessionDialogShown()) << "set before the dialog's turn";
    EXPECT_TRUE(presenter.shown.isEmpty()) << "the dialog waits for the next turn";
    ASSERT_TRUE(followUpDone());
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown.at(0).title,
        LocaleModel::instance().translate(QStringLiteral("device_logged_out_title")));
    EXPECT_EQ(presenter.shown.at(0).header, QStringLiteral("error"));
    EXPECT_FALSE(users->user());
    EXPECT_EQ(rootRouter->location(), rootRouter->namedLocation(QStringLiteral("home")))
        << "the follow-up went home";
    EXPECT_EQ(revokes(), 0) << "the server already refused the token";
    settle(30);
    EXPECT_EQ(storedUser(), std::nullopt);
}

TEST_F(SessionEnd, ARefusedRefreshNeverRevokesTheToken)
{
    signInAlice();
    // Here the refusal comes from the server's reply to a refresh instead of being injected, so
    // the whole path from reply to dialog is covered.
    FakeAccountStore::instance().setStatusScript(
        QStringLiteral("1001"), FakeStatusScript::ErrorEnvelope, QStringLiteral("invalid token"));
    run(users->refreshUser());
    ASSERT_TRUE(followUpDone());
    EXPECT_EQ(presenter.shown.size(), 1);
    EXPECT_FALSE(users->isSignedIn());
    // A zero count proves something only after a late request has had time to go out.
    settle(50);
    EXPECT_EQ(revokes(), 0);
}

TEST_F(SessionEnd, OtherMessagesAndSignedOutRefusalsGoToTheCaller)
{
    QStringList seen;
    const auto onError = [&](std::exception_ptr e) { seen << TracedException::textOf(e); };
    // Nobody is signed in yet, so there is no session to end and the error goes to the callback
    // instead of raising a dialog.
    users->onSessionInvalid(refusal(), onError);
    signInAlice();
    // The text differs from a real refusal only in its capitals. It reaches the caller and the
    // session survives, so the match is case-sensitive.
    users->handleError(refusal("Invalid Token"), UserErrorOptions { true, onError, {}, true });
    // An exception with empty text reaches the caller as the translated unexpected_error message,
    // which is the third entry expected below.
    users->handleError(
        std::make_exception_ptr(TracedException(QString())), UserErrorOptions { true, onError, {}, true });
    settle(20);
    EXPECT_EQ(seen,
        (QStringList { "invalid token", "Invalid Token",
            LocaleModel::instance().translate(QStringLiteral("unexpected_error")) }));
    EXPECT_TRUE(presenter.shown.isEmpty());
    EXPECT_TRUE(users->isSignedIn());
}

TEST_F(SessionEnd, AnAdministratorKeepsOnlyTheRoles)
{
    FakeAccountStore::instance().account(QStringLiteral("1001"))->roles = { QStringLiteral("admin") };
    signInAlice();
    ASSERT_TRUE(users->isAdmin());
    run(users->logout());
    EXPECT_FALSE(users->user());
    EXPECT_EQ(users->userKind(), QStringLiteral("anonymous"));
    // This must be a fatal assertion, because the next check reads element 0 of the request list.
    ASSERT_TRUE(waitUntil([&] { return revokes() == 1; }, 3000));
    EXPECT_EQ(host->requestsTo(QStringLiteral("/api/v3/user/token/delete"))
                  .at(0)
                  .params.value(QStringLiteral("tid")),
        QJsonValue(QString::number(aliceTid)));
    settle(50);

    // Rebuilding the models makes them read the stored record again, so the role found below came
    // from storage and not from memory.
    makeModels();
    EXPECT_FALSE(users->user()) << "a record without data makes nobody current";
    EXPECT_EQ(users->retainedRoles(), QSet<QString> { QStringLiteral("admin") });
}

TEST_F(SessionEnd, SignOutStopsTheTunnelAndEmptiesTheModels)
{
    signInAlice();
    // Loads an access reply first, so that finding it empty after sign-out means it was cleared.
    run(access->load(QString::fromLatin1(kAliceToken)));
    vpn->setConnected(true);
    tunnel->clearCalls();
    access->enabledAccess = { Access() };
    int done = 0;
    const int before = userNotifications;
    // With true as the first argument the sign-out sends no revoke, as the zero count at the end
    // shows. The plain logout() used in other tests does send one.
    run(users->logout(true, [&] { ++done; }));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tunnel->callCount(QStringLiteral("off")), 1);
    EXPECT_TRUE(access->enabledAccess.isEmpty());
    EXPECT_TRUE(access->accessReply.isEmpty());
    EXPECT_GT(userNotifications, before);
    settle(30);
    EXPECT_EQ(revokes(), 0);
}

TEST_F(SessionEnd, SignOutBeforeAServerAnswersStillClearsAndRevokesLater)
{
    signInAlice();
    setAppContextReady(false);
    const int before = userNotifications;
    run(users->logout());
    EXPECT_FALSE(users->user()) << "the local session always ends";
    EXPECT_GT(userNotifications, before);
    // The revoke is held back until the context is ready, while the local clearing does not wait
    // for it.
    EXPECT_TRUE(users->revokePending());
    settle(50);
    EXPECT_EQ(revokes(), 0) << "no server to tell yet";
    EXPECT_EQ(storedUser(), std::nullopt);

    setAppContextReady(true);
    ASSERT_TRUE(waitUntil([&] { return revokes() == 1; }, 3000));
    const FakeRequest request = host->requestsTo(QStringLiteral("/api/v3/user/token/delete")).at(0);
    // The user and the stored record are already gone here, so the pending revoke must have kept
    // its own copy of the token and tid.
    EXPECT_EQ(request.params.value(QStringLiteral("token")).toString(), QString::fromLatin1(kAliceToken));
    EXPECT_EQ(request.params.value(QStringLiteral("tid")).toString(), QString::number(aliceTid));
    settle(50);
    EXPECT_FALSE(users->user()) << "the revoke's reply is not applied after sign-out";
    EXPECT_FALSE(users->revokePending());
}

TEST_F(SessionEnd, AQuitBeforeTheContextIsReadyDropsTheRevoke)
{
    signInAlice();
    setAppContextReady(false);
    run(users->logout());
    // The pending revoke lives only in the model. Replacing the model loses it, and nothing in
    // storage brings it back.
    makeModels(); // the old model is gone, as after a quit
    setAppContextReady(true);
    settle(80);
    EXPECT_EQ(revokes(), 0);
}

TEST_F(SessionEnd, ARefreshDelayedPastSignOutChangesNothing)
{
    signInAlice();
    // Holds the status reply for 250 ms, which leaves a window to sign out between the request and
    // its answer.
    FakeAccountStore::instance().setDelay(QStringLiteral("1001"), 250);
    bool finished = false;
    int done = 0;
    UserRefreshOptions options;
    options.onDone = [&](const std::optional<User> &) { ++done; };
    // The coroutine takes its state as parameters because the lambda is a temporary. Captures
    // would dangle after the first suspension, whereas parameters are copied into the coroutine
    // frame.
    spawnGuarded([](UserModel *model, UserRefreshOptions o, bool *flag) -> QCoro::Task<> {
        co_await model->refreshUser(o);
        *flag = true;
    }(users.get(), options, &finished));
    // Sign-in accounts for the first request, so a count of 2 means the delayed refresh has
    // reached the server and is still waiting.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/get")) == 2; }, 3000));
    run(users->logout(true));
    ASSERT_TRUE(waitUntil([&] { return finished; }, 3000));
    EXPECT_FALSE(users->user()) << "the old user did not come back";
    EXPECT_EQ(done, 0);
    // The flag must drop even when the reply is discarded. Left set, it would block later work
    // such as removing a device token.
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("user_status")));
    settle(50);
    EXPECT_EQ(storedUser(), std::nullopt) << "and was not stored again";
}

TEST_F(SessionEnd, ARefusalOfAnEndedSessionLeavesTheNextOneAlone)
{
    signInAlice();
    // Scripted after sign-in, so that only the refresh is refused.
    FakeAccountStore::instance().setStatusScript(QStringLiteral("1001"), FakeStatusScript::InvalidToken);
    FakeAccountStore::instance().setDelay(QStringLiteral("1001"), 250);
    bool finished = false;
    spawnGuarded([](UserModel *model, bool *flag) -> QCoro::Task<> {
        co_await model->refreshUser();
        *flag = true;
    }(users.get(), &finished));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/get")) == 2; }, 3000));
    // Another account becomes current while the old refusal is on its way.
    User bob;
    bob.uid = QStringLiteral("2002");
    bob.name = QStringLiteral("bob");
    bob.token = QStringLiteral("tok-bob");
    bob.data = QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } };
    // Bob replaces Alice without a sign-out, so the late refusal has to be matched to the session
    // that sent it, not merely to whether someone is signed in.
    users->setUser(bob);
    ASSERT_TRUE(waitUntil([&] { return finished; }, 3000));
    settle(50);
    EXPECT_TRUE(presenter.shown.isEmpty());
    ASSERT_TRUE(users->user());
    EXPECT_EQ(users->user()->uid, QStringLiteral("2002"));
}

TEST_F(SessionEnd, TokenRemovalWaitsForNoRefreshAndAppliesItsUser)
{
    signInAlice();
    const qint64 other
        = FakeAccountStore::instance().addToken(QStringLiteral("1001"), QStringLiteral("tok-2"), "dev-2");
    int calls = 0;
    UserRemoveTokenOptions options;
    options.onDone = [&](const User &) { ++calls; };
    options.onError = [&](std::exception_ptr) { ++calls; };
    // Imitates a refresh in progress. The removal then returns without a request or a callback,
    // and it is not queued, so the caller has to try again.
    api().inFlight()[QStringLiteral("user_status")] = true;
    run(users->removeDeviceToken(QString::number(other), options));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(revokes(), 0);
    api().inFlight()[QStringLiteral("user_status")] = false;

    run(users->removeDeviceToken(QString::number(other), options));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(revokes(), 1);
    ASSERT_TRUE(users->isSignedIn());
    // Alice had two tokens, her own and tok-2. Removing one leaves 1, taken from the reply without
    // a further refresh.
    EXPECT_EQ(users->user()->deviceCount, 1) << "the returned device list is current";
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("user_status")));
}

// The init page's gate before a host is known: nobody stored, a tunnel
// that is up goes off at once.
TEST_F(SessionEnd, StartUpGateSwitchesTheTunnelOffWithoutAUser)
{
    vpn->setConnected(true);
    tunnel->clearCalls();
    run(awaitStoredUserAndGateTunnel(*users, vpn.get()));
    EXPECT_TRUE(waitUntil([&] { return tunnel->callCount(QStringLiteral("off")) == 1; }, 3000));
}

// A guest's record is read like anyone's: time and traffic left keep the
// tunnel up, "0 B" does not.
TEST_F(SessionEnd, StartUpGateReadsAGuestsPlan)
{
    const struct
    {
        const char *name;
        // An empty value means unlimited traffic, which differs from 0.0, meaning none left.
        std::optional<double> flow;
        int offs;
    } rows[] = { { "traffic left", 5.0e9, 0 }, { "unlimited", std::nullopt, 0 }, { "0 B", 0.0, 1 } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        User guest;
        // The end date stays three days ahead in every row, so only the traffic decides the
        // outcome.
        guest.endTime = Clock::now().addDays(3);
        guest.flow = row.flow;
        users->setUser(guest);
        ASSERT_FALSE(users->isSignedIn());
        vpn->setConnected(true);
        tunnel->clearCalls();
        run(awaitStoredUserAndGateTunnel(*users, vpn.get()));
        // A row expecting an off call polls for it. A row expecting none would satisfy that poll
        // at once, so it waits a fixed 100 ms instead.
        if (row.offs)
            EXPECT_TRUE(
                waitUntil([&] { return tunnel->callCount(QStringLiteral("off")) == row.offs; }, 3000));
        else
            settle(100);
        EXPECT_EQ(tunnel->callCount(QStringLiteral("off")), row.offs);
    }
}

// The follow-up's own way home: to the home route, every dialog closed.
TEST_F(SessionEnd, TheFollowUpReturnsHomeAndClosesDialogs)
{
    for (const bool startOnHome : { false, true }) {
        SCOPED_TRACE(startOnHome ? "on the home page" : "on another page");
        Router::Options options;
        RouterRoute home = plainRoute(QStringLiteral("/"), QStringLiteral("home"));
        home.children = { plainRoute(QStringLiteral("store"), QStringLiteral("store")) };
        options.routes = { plainRoute(QStringLiteral("/init"), QStringLiteral("init")),
            RouterRoute::shell(plainPage(QStringLiteral("shell")), { home }) };
        options.errorBuilder = plainPage(QStringLiteral("error"));
        Router router(options);
        router.setMounted(true);
        router.start();
        router.go(startOnHome ? QStringLiteral("/") : QStringLiteral("/store"));
        // Puts this router behind the shared root key, so the follow-up navigates here. It is
        // unbound at the end of each pass, before the local router is destroyed.
        rootNavigatorKey().bind(&router, router.rootNavigator());
        makeModels();
        signInAlice();
        auto dialog = router.showDialog(RoutePage { QStringLiteral("PopupDialog"), new QObject });
        settle(10);
        // Confirms a dialog is really open, otherwise the empty list checked after the follow-up
        // would prove nothing.
        ASSERT_EQ(router.rootNavigator()->dialogs().size(), 1);

        users->onSessionInvalid(refusal());
        ASSERT_TRUE(followUpDone());
        EXPECT_EQ(router.location(), router.namedLocation(QStringLiteral("home")));
        EXPECT_TRUE(router.rootNavigator()->dialogs().isEmpty());
        EXPECT_EQ(router.rootNavigator()->depth(), 1);
        EXPECT_FALSE(users->user());
        rootNavigatorKey().unbind(&router);
    }
}

} // namespace
