/*
 * Drives the user model through sign-in, account switches, a restart from stored data and server
 * refreshes, and checks what each one leaves behind in the model and its neighbours. Most tests
 * hand a user to setUser or run refreshUser, then read the counters and recorders the fixture
 * keeps, such as perUserClears, checkInRefreshes, kindChanges, tunnel and presenter. makeModels
 * builds the models anew, which serves both to isolate table rows and to imitate the next start of
 * the program. Stores, tunnel calls and replies can finish after the call that caused them, so
 * tests let the event loop run with settle or waitUntil before reading such results.
 */
#include "account/user_model.h"
#include "core/locale_model.h"

#include <gtest/gtest.h>

namespace {

// Links filled outside the view tree speak for whoever the model last made
// current, and for nobody once it is cleared.
TEST(UserModel, SetUserMakesTheUserCurrentForLinks)
{
    // Built without a service, preferences or VPN: setUser has to publish the current user without
    // any of them.
    UserModel model;
    User user;
    user.token = QStringLiteral("t-7");
    user.uid = QStringLiteral("1001");
    model.setUser(user);
    ASSERT_TRUE(currentUser());
    EXPECT_EQ(currentUser()->uid, std::optional<QString>(QStringLiteral("1001")));
    // The second argument is empty, so both values can only come from the current user.
    EXPECT_EQ(fillPlaceholders(QStringLiteral("/u?uid={{uid}}&t={{token}}"), {}, PlaceholderUse::Link),
        QStringLiteral("/u?uid=1001&t=t-7"));

    model.setUser(std::nullopt);
    EXPECT_FALSE(currentUser());
}

} // namespace

#include "tests/account/account_fixture.h"

#include "core/helpers.h"
#include "platform/clock.h"

namespace {

// Builds a user that counts as signed in and has a paid plan; tests then spoil one field at a
// time. The token is made from the uid, so 2002 gives tok-2002 and a test that switches the uid
// switches the token with it.
User signedInUser(const QString &uid = QStringLiteral("1001"))
{
    User user;
    user.uid = uid;
    user.name = QStringLiteral("alice");
    user.token = QStringLiteral("tok-") + uid;
    user.type = QStringLiteral("vip");
    user.data = QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } };
    // Taken from Clock and not from the system time, so the plan stays 30 days ahead when a test
    // has pinned the clock.
    user.endTime = Clock::now().addDays(30);
    return user;
}

class UserModelKinds : public AccountFixture
{
};

// Each row changes one thing about a good user and states the resulting kind. The sign-in
// conditions come first: no user is anonymous, and a user who fails one of them is a guest.
// Signed-in users are then split into new, vip and the two free kinds.
TEST_F(UserModelKinds, SignedInAndKindTable)
{
    // A pinned moment makes the rows with 900 ms left exact; with a running clock the remainder
    // would depend on how fast the test runs.
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    Clock::setNowForTests(now);
    struct Case
    {
        const char *name;
        std::function<std::optional<User>()> make;
        // Separates the two free kinds: true gives free, false gives free_purchased. It makes no
        // difference to the rows where nobody is signed in.
        bool neverPurchased;
        // Outranks the plan: the same unchanged user is vip with false and new with true.
        bool newUser;
        bool signedIn;
        const char *kind;
    };
    // Wraps a change to the good user in a function that the loop calls later. The inner lambda
    // captures change by value because it runs after this call has returned, when the parameter no
    // longer exists.
    const auto with = [](std::function<void(User &)> change) {
        return [change]() -> std::optional<User> {
            User user = signedInUser();
            change(user);
            return user;
        };
    };
    const Case cases[] = {
        { "nobody", [] { return std::optional<User>(); }, false, false, false, "anonymous" },
        { "uid 0", with([](User &u) { u.uid = QStringLiteral("0"); }), false, false, false, "guest" },
        { "no uid", with([](User &u) { u.uid.reset(); }), false, false, false, "guest" },
        { "empty name", with([](User &u) { u.name = QString(); }), false, false, false, "guest" },
        { "empty token", with([](User &u) { u.token.clear(); }), false, false, false, "guest" },
        { "failed status", with([](User &u) {
             u.data = QJsonObject { { "status", "fail" } };
         }),
            false, false, false, "guest" },
        { "paid plan", with([](User &) {}), false, false, true, "vip" },
        { "new account", with([](User &) {}), false, true, true, "new" },
        { "not time, purchased", with([](User &u) {
             // Replacing data also removes its status, yet the user still counts as signed in: a
             // missing status is not a failed one. The reason alone takes the user from vip to a
             // free kind.
             u.data = QJsonObject { { "reason", "not time" } };
         }),
            false, false, true, "free_purchased" },
        { "not flow, never purchased", with([](User &u) {
             u.data = QJsonObject { { "reason", "not flow" } };
         }),
            true, false, true, "free" },
        { "0.9 s left", with([now](User &u) { u.endTime = now.addMSecs(900); }), true, false, true, "free" },
        { "no end time", with([](User &u) { u.endTime.reset(); }), false, false, true, "free_purchased" },
        { "no type", with([](User &u) { u.type.clear(); }), true, false, true, "free" },
    };
    for (const Case &c : cases) {
        // Many rows share uid 1001, and setUser carries some values over from a previous user with
        // the same uid. New models keep one row from colouring the next.
        makeModels();
        // Both flags are in place before the user arrives, so the kind read below is worked out
        // from the complete row.
        users->setUserNeverPurchased(c.neverPurchased);
        users->setNewUser(c.newUser);
        users->setUser(c.make());
        EXPECT_EQ(users->isSignedIn(), c.signedIn) << c.name;
        EXPECT_EQ(users->userKind(), QString::fromLatin1(c.kind)) << c.name;
    }
    // The trailing parentheses run the maker at once. A remainder of 900 ms gives 0, which agrees
    // with the free kind in the table, while 90 s gives the full 90000 ms.
    users->setUser(with([now](User &u) { u.endTime = now.addMSecs(900); })());
    EXPECT_EQ(users->timeLeft(), std::chrono::milliseconds(0)) << "below one whole second counts as none";
    users->setUser(with([now](User &u) { u.endTime = now.addSecs(90); })());
    EXPECT_EQ(users->timeLeft(), std::chrono::milliseconds(90000));
}

// Follows the flag in memory, the announced kind and the stored preference separately. The flag
// itself always takes the new value here, but the preference is written only when the flag alters
// the kind of a signed-in user.
TEST_F(UserModelKinds, NewUserFlagWritesOnlyWhenTheKindChanges)
{
    // Nobody signed in: the kind stays "anonymous".
    users->setNewUser(true);
    // Gives a store time to finish; without the wait, the check that nothing was stored could pass
    // merely because it came too early.
    settle(20);
    EXPECT_TRUE(users->isNewUser());
    EXPECT_TRUE(kindChanges.isEmpty());
    EXPECT_EQ(prefs->getBool(QStringLiteral("isNewUser")), std::nullopt);

    // The flag is still true from above, so this user starts as new. Clearing kindChanges
    // afterwards leaves only the step from new to vip to be seen.
    users->setUser(signedInUser());
    kindChanges.clear();
    users->setNewUser(false);
    EXPECT_EQ(kindChanges, QStringList { "vip" });
    users->setNewUser(true);
    settle(20);
    EXPECT_EQ(prefs->getBool(QStringLiteral("isNewUser")), true);
    // Going back to false removes the stored true, so a reader finds either true or no value.
    users->setNewUser(false);
    settle(20);
    EXPECT_EQ(prefs->getBool(QStringLiteral("isNewUser")), std::nullopt) << "false is never stored";
}

class SetUser : public AccountFixture
{
};

TEST_F(SetUser, SameUidKeepsListsAndUidChangeClearsThem)
{
    // Going from nobody to 1001 is already a uid change, which is why both counters stand at 1
    // before the real comparison begins.
    users->setUser(signedInUser());
    ASSERT_EQ(perUserClears, 1);
    ASSERT_EQ(checkInRefreshes, 1);
    // Only the order of generations is checked, not the size of the step: it must stay equal for
    // the same uid and grow for another one.
    const quint64 generation = users->sessionGeneration();

    User again = signedInUser();
    again.name = QStringLiteral("alice2");
    users->setUser(again);
    EXPECT_EQ(perUserClears, 1) << "the same uid keeps the per-user lists";
    EXPECT_EQ(checkInRefreshes, 1);
    EXPECT_EQ(users->sessionGeneration(), generation);

    users->setUser(signedInUser(QStringLiteral("2002")));
    EXPECT_EQ(perUserClears, 2);
    EXPECT_EQ(checkInRefreshes, 2);
    EXPECT_GT(users->sessionGeneration(), generation);

    // Signing out counts as a uid change for the lists, so they are cleared a third time.
    users->setUser(std::nullopt);
    EXPECT_EQ(perUserClears, 3);
    EXPECT_EQ(checkInRefreshes, 2) << "no check-in without a user";
    EXPECT_FALSE(currentUser());
}

// Every mark is set moments before it is asked about, so with an interval of one hour shouldFetch
// answers false while the mark exists. An answer of true therefore means that the mark was
// dropped.
TEST_F(SetUser, UidChangeForgetsThePerUserFetchTimes)
{
    users->setUser(signedInUser());
    api().markFetched(QStringLiteral("user_coupons"));
    // The suffix makes a second mark under the same name. user_status then has a device mark and a
    // plain one, and the uid change has to drop the first while keeping the second.
    MarkFetchedOptions devices;
    devices.suffix = QStringLiteral("_device");
    api().markFetched(QStringLiteral("user_status"), devices);
    api().markFetched(QStringLiteral("user_status"));
    // Control step: setting the same uid again must leave the marks alone, so the later loss is
    // due to the new uid and not to setUser as such.
    users->setUser(signedInUser());
    EXPECT_FALSE(api().shouldFetch(
        QStringLiteral("user_coupons"), ShouldFetchOptions { false, {}, std::chrono::hours(1) }));

    users->setUser(signedInUser(QStringLiteral("2002")));
    EXPECT_TRUE(api().shouldFetch(
        QStringLiteral("user_coupons"), ShouldFetchOptions { false, {}, std::chrono::hours(1) }));
    EXPECT_TRUE(api().shouldFetch(QStringLiteral("user_status"),
        ShouldFetchOptions { false, QStringLiteral("_device"), std::chrono::hours(1) }));
    EXPECT_FALSE(api().shouldFetch(
        QStringLiteral("user_status"), ShouldFetchOptions { false, {}, std::chrono::hours(1) }))
        << "the user's own refresh time stays";
}

TEST_F(SetUser, CarriesOverDevicesCheckInAndAccess)
{
    Access order;
    order.oid = QStringLiteral("o-1");
    order.link = 3;
    access->enabledAccess = { order };
    User first = signedInUser();
    first.oid = QStringLiteral("o-1");
    first.deviceCount = 2;
    first.checkedInCount = 4;
    first.checkInLimit = 7;
    first.access = order;
    users->setUser(first);

    // Only the order id is filled in. The device count, both check-in numbers and the access are
    // unset, so whatever is read back below was taken from the previous user.
    User next = signedInUser();
    next.oid = QStringLiteral("o-1");
    users->setUser(next);
    ASSERT_TRUE(users->user());
    EXPECT_EQ(users->user()->deviceCount, 2);
    EXPECT_EQ(users->user()->checkedInCount, 4);
    EXPECT_EQ(users->user()->checkInLimit, 7);
    ASSERT_TRUE(users->user()->access);
    EXPECT_EQ(users->user()->access->link, 3);
    EXPECT_EQ(checkInRefreshes, 1) << "the same order needs no look-up";

    // Another order is looked up in the entitlement lists.
    Access other;
    other.oid = QStringLiteral("o-2");
    other.link = 5;
    // The second order sits in the disabled list, so the look-up must go beyond the enabled one to
    // find link 5.
    access->disabledAccess = { other };
    User switched = signedInUser();
    switched.oid = QStringLiteral("o-2");
    // Set without checkInLimit, so the pair is incomplete and this 1 is thrown away: the earlier 4
    // replaces it instead of being mixed with a newer value.
    switched.checkedInCount = 1;
    users->setUser(switched);
    ASSERT_TRUE(users->user()->access);
    EXPECT_EQ(users->user()->access->link, 5);
    EXPECT_EQ(users->user()->checkedInCount, 4) << "both counters come over when one is missing";
    EXPECT_EQ(checkInRefreshes, 2) << "a look-up refreshes the check-in state";
}

// The model's service can go first (a test program builds the app's graph
// anew for each test): a check-in status fetch still waiting then ends
// without touching it. Over the TCP host the exchange is not the service's
// own, so its reply comes after the service has gone.
TEST_F(SetUser, ACheckInStatusFetchThatOutlivesItsServiceLeavesItAlone)
{
    activeHosts() = { host->tcpBase() };
    setCurrentHost(host->tcpBase());
    // A service of the test's own, which it can destroy while the model lives on. The model is
    // given a plain pointer and does not keep the service alive.
    auto service = std::make_unique<ApiService>();
    UserModel model(service.get(), prefs.get(), vpn.get());
    // Must come before setUser, because signing in starts the check-in request and its reply has
    // to be caught.
    fake.holdReplies(QStringLiteral("/api/v3/user/checkin"));
    model.setUser(signedInUser());
    ASSERT_TRUE(waitUntil([&] { return fake.heldCount() > 0; }, 5000));
    // The order is the point of the test: the request is known to be waiting, the service goes,
    // and only then is the reply let through.
    service.reset();
    fake.releaseHeld();
    // Lets the waiting fetch resume and end. A use of the destroyed service would happen in this
    // window, before the last check.
    settle(50);
    EXPECT_TRUE(model.isSignedIn());
}

// A token is sent when three things hold together: helper mode is on, the tunnel is down and the
// uid differs from the last one. Each of the later rows breaks one or more of them and expects no
// call.
TEST_F(SetUser, TokenGoesToAnIdleHelperOnlyOnAUidChange)
{
    struct Case
    {
        const char *name;
        bool helper;
        bool up;
        bool sameUid;
        int tokens;
    };
    const Case cases[] = {
        { "new uid, helper idle", true, false, false, 1 },
        { "same uid", true, false, true, 0 },
        { "extension mode", false, false, false, 0 },
        { "tunnel up", true, true, false, 0 },
    };
    for (const Case &c : cases) {
        makeModels();
        users->setUser(signedInUser(QStringLiteral("3003")));
        // The first sign-in may send a token too. Waiting here and clearing the calls below leaves
        // only what the second setUser causes.
        settle(20);
        vpn->setHelperModeForTests(c.helper);
        vpn->setConnected(c.up);
        tunnel->clearCalls();
        users->setUser(signedInUser(c.sameUid ? QStringLiteral("3003") : QStringLiteral("4004")));
        settle(30);
        EXPECT_EQ(tunnel->callCount(QStringLiteral("set_token")), c.tokens) << c.name;
        if (c.tokens)
            EXPECT_EQ(
                tunnel->tokenParams().value(QStringLiteral("token")).toString(), QStringLiteral("tok-4004"))
                << c.name;
        // Signs out, disconnects and turns helper mode back on, so that the settings of this row
        // do not reach the first sign-in of the next.
        users->setUser(std::nullopt);
        vpn->setConnected(false);
        vpn->setHelperModeForTests(true);
    }
}

TEST_F(SetUser, AnalyticsFollowUidAndKind)
{
    users->setUser(signedInUser());
    EXPECT_EQ(analytics.userProperties().value(QStringLiteral("uid")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(
        analytics.userProperties().value(QStringLiteral("user_type")).toString(), QStringLiteral("vip"));
    // After signing out, user_type is set to anonymous and not left at vip, so later events are
    // not counted under the old kind.
    users->setUser(std::nullopt);
    EXPECT_EQ(analytics.userProperties().value(QStringLiteral("user_type")).toString(),
        QStringLiteral("anonymous"));
    EXPECT_EQ(kindChanges.last(), QStringLiteral("anonymous"));
}

class StoredUser : public AccountFixture
{
};

TEST_F(StoredUser, ASignedInUserComesBackAtTheNextStart)
{
    signInAlice();
    // The record is stored in the background; building new models too early could find nothing to
    // load.
    settle(30);
    makeModels();
    ASSERT_TRUE(users->user());
    EXPECT_EQ(users->user()->uid, QStringLiteral("1001"));
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_TRUE(users->storedUserLoaded());
    // Every waiter of the one load gets the user, not only the first.
    const std::optional<User> again = run(users->storedUserLoad());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->uid, QStringLiteral("1001"));
    EXPECT_EQ(users->user()->name, QStringLiteral("alice"));
}

// The records fail at different depths: no JSON at all, an array in place of an object, data that
// is text, and a token that is a number. One wrong field rejects the whole record, so no
// half-filled user appears.
TEST_F(StoredUser, ADamagedRecordLeavesTheModelEmpty)
{
    for (const char *stored : { "not json", "[1, 2]", R"({"data": "oops", "uid": "1001", "token": "t"})",
             R"({"data": {"status": "ok"}, "token": 7, "uid": "1001"})" }) {
        // Written before makeModels, since the new model reads the record when it starts.
        run(secureWrite(QStringLiteral("user"), QString::fromLatin1(stored)));
        makeModels();
        EXPECT_FALSE(users->user()) << stored;
        EXPECT_TRUE(users->retainedRoles().isEmpty()) << stored;
    }
}

class Refresh : public AccountFixture
{
};

TEST_F(Refresh, IntervalThrottlesAndMarks)
{
    signInAlice();
    // Counted after signing in, so the checks below measure only the requests that this test adds.
    const qsizetype before = requestsTo(QStringLiteral("/api/v3/user/get"));
    UserRefreshOptions throttled;
    throttled.interval = std::chrono::seconds(300);
    run(users->refreshUser(throttled));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/get")), before) << "refreshed just now";

    // Without an interval it always runs.
    run(users->refreshUser());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/get")), before + 1);

    // While one is in flight, a throttled one does nothing.
    api().inFlight()[QStringLiteral("user_status")] = true;
    // With an interval of zero the age of the last refresh cannot hold the call back, so the
    // in-flight mark is the only reason left for skipping it.
    throttled.interval = std::chrono::milliseconds(0);
    run(users->refreshUser(throttled));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/get")), before + 1);
    api().inFlight()[QStringLiteral("user_status")] = false;
}

// The options travel as request parameters of the same names. No token is set in them, so the one
// of the signed-in user is sent.
TEST_F(Refresh, SendsTheTokenAndAsksForDevices)
{
    signInAlice();
    UserRefreshOptions options;
    options.devices = true;
    options.used = true;
    options.node = QStringLiteral("Tokyo 1|vip");
    run(users->refreshUser(options));
    const FakeRequest request = host->requestsTo(QStringLiteral("/api/v3/user/get")).last();
    EXPECT_EQ(request.params.value(QStringLiteral("token")).toString(), QString::fromLatin1(kAliceToken));
    EXPECT_EQ(request.params.value(QStringLiteral("devices")), QJsonValue(true));
    EXPECT_EQ(request.params.value(QStringLiteral("used")), QJsonValue(true));
    EXPECT_EQ(request.params.value(QStringLiteral("node")).toString(), QStringLiteral("Tokyo 1|vip"));
    EXPECT_EQ(users->user()->deviceCount, 1);
    EXPECT_EQ(users->user()->token, QString::fromLatin1(kAliceToken));
}

// A plan without traffic left is a valid answer and not an error: the user is replaced and stored,
// the kind drops to free_purchased and a running tunnel is told once to go off.
TEST_F(Refresh, NotFlowSavesTheUserAndStopsTheTunnel)
{
    signInAlice();
    vpn->setConnected(true);
    tunnel->clearCalls();
    FakeAccountStore::instance().setStatusScript(QStringLiteral("1001"), FakeStatusScript::NotFlow);
    run(users->refreshUser());
    EXPECT_TRUE(users->isSignedIn()) << "a used-up plan is still signed in";
    EXPECT_EQ(users->userKind(), QStringLiteral("free_purchased"));
    EXPECT_TRUE(waitUntil([&] { return tunnel->callCount(QStringLiteral("off")) == 1; }, 3000));
    settle(30);
    // Reads the user back from storage. The reason checked below came with the refresh, so it
    // tells the new record from the one saved at sign-in.
    makeModels();
    ASSERT_TRUE(users->user()) << "the refreshed user was stored";
    EXPECT_EQ(jsonText(users->user()->data.value(QStringLiteral("reason"))), QStringLiteral("not flow"));
}

TEST_F(Refresh, FailuresClearTheMarkAndReachTheCallback)
{
    signInAlice();
    struct Case
    {
        const char *name;
        FakeStatusScript script;
        QString message;
    };
    // The first script gives no reason, so the translated general text is expected although a
    // server message is set for both rows. The second passes the server's own words on.
    const Case cases[] = {
        { "failed status without reason", FakeStatusScript::FailWithoutReason,
            LocaleModel::instance().translate(QStringLiteral("unexpected_error")) },
        { "error envelope", FakeStatusScript::ErrorEnvelope, QStringLiteral("Server is busy") },
    };
    for (const Case &c : cases) {
        FakeAccountStore::instance().setStatusScript(
            QStringLiteral("1001"), c.script, QStringLiteral("Server is busy"));
        QStringList seen;
        int completed = 0;
        UserRefreshOptions options;
        options.onComplete = [&] { ++completed; };
        options.onError = [&](std::exception_ptr e) { seen << TracedException::textOf(e); };
        // Writes to the same list as onError, so the comparison with a single message also proves
        // that onDone was not called.
        options.onDone = [&](const std::optional<User> &) { seen << QStringLiteral("done"); };
        run(users->refreshUser(options));
        EXPECT_EQ(seen, QStringList { c.message }) << c.name;
        EXPECT_EQ(completed, 1) << c.name;
        // A mark left behind would make every later throttled refresh do nothing.
        EXPECT_FALSE(api().inFlight().value(QStringLiteral("user_status"))) << c.name;
        EXPECT_TRUE(users->isSignedIn()) << c.name << ": the user is kept";
    }
}

// The bodies are valid JSON of the wrong shape: a bare string, a user that is text, and an array.
// None may be taken for a refusal, which would end the session.
TEST_F(Refresh, BadRepliesAreClearErrorsAndKeepTheUser)
{
    signInAlice();
    // A full copy, so the comparison covers each field that toJson writes and would notice a
    // partly applied reply.
    const User before = *users->user();
    for (const char *body : { R"("just text")", R"({"status": "ok", "user": "1001"})", "[1,2]" }) {
        host->addFault(FakeFault::raw(body).count(1).onPath(QStringLiteral("/api/v3/user/get")));
        QStringList seen;
        UserRefreshOptions options;
        options.onError = [&](std::exception_ptr e) { seen << TracedException::textOf(e); };
        run(users->refreshUser(options));
        EXPECT_EQ(seen, QStringList { LocaleModel::instance().translate(QStringLiteral("unexpected_error")) })
            << body;
        ASSERT_TRUE(users->user()) << body;
        EXPECT_EQ(users->user()->toJson(), before.toJson()) << body;
        EXPECT_EQ(presenter.shown.size(), 0) << body << ": never a session end";
    }
}

// Nobody is signed in before the first row: the token in the options lets the refresh run, and the
// reply creates the user. The token comes from the inner field of the reply's token object, and if
// that is absent, empty or not reachable, the one that was sent is kept.
TEST_F(Refresh, ANumericUidReadsAsTextAndTheSentTokenFillsAMissingOne)
{
    struct Case
    {
        const char *name;
        const char *body;
        const char *token;
    };
    const Case cases[] = {
        { "token held",
            R"({"status": "ok", "token": {"id": 9, "token": "t9"}, "user": {"uid": 1001, "name": "a"}})",
            "t9" },
        { "no token", R"({"status": "ok", "user": {"uid": 1001, "name": "a"}})", "tok-sent" },
        { "empty token",
            R"({"status": "ok", "token": {"id": 9, "token": ""}, "user": {"uid": 1001, "name": "a"}})",
            "tok-sent" },
        { "token not a map", R"({"status": "ok", "token": "x", "user": {"uid": 1001, "name": "a"}})",
            "tok-sent" },
    };
    for (const Case &c : cases) {
        // The fault is used up by one request, so each row meets its own body.
        host->addFault(FakeFault::raw(c.body).count(1).onPath(QStringLiteral("/api/v3/user/get")));
        UserRefreshOptions options;
        options.token = QStringLiteral("tok-sent");
        run(users->refreshUser(options));
        ASSERT_TRUE(users->user()) << c.name;
        EXPECT_EQ(users->user()->uid, QStringLiteral("1001")) << c.name;
        EXPECT_EQ(users->user()->token, QString::fromLatin1(c.token)) << c.name;
        EXPECT_TRUE(users->isSignedIn()) << c.name;
    }
}

// A refusal takes one of two ways, never both: with a signed-in user it opens the session dialog
// and onError stays silent; with nobody signed in it goes to onError and no dialog appears.
TEST_F(Refresh, ARefusalReachesTheSessionPathOnlyWhileSignedIn)
{
    struct Case
    {
        const char *name;
        FakeStatusScript script;
        bool signedIn;
        bool dialog;
    };
    const Case cases[] = {
        { "invalid token, signed in", FakeStatusScript::InvalidToken, true, true },
        { "invalid user, signed in", FakeStatusScript::InvalidUser, true, true },
        { "invalid token, nobody signed in", FakeStatusScript::InvalidToken, false, false },
    };
    for (const Case &c : cases) {
        FakeAccountStore::reset();
        addAlice();
        // The stored user has to go before makeModels, or the new model would load it and the row
        // with nobody signed in would not start that way.
        run(secureWrite(QStringLiteral("user"), std::nullopt));
        makeModels();
        presenter.shown.clear();
        if (c.signedIn)
            signInAlice();
        FakeAccountStore::instance().setStatusScript(QStringLiteral("1001"), c.script);
        QStringList errors;
        UserRefreshOptions options;
        // Given explicitly so that the request is made, and refused, even when the model has no
        // user to take a token from.
        options.token = QString::fromLatin1(kAliceToken);
        options.onError = [&](std::exception_ptr e) { errors << TracedException::textOf(e); };
        run(users->refreshUser(options));
        // Waits for the dialog to be over before counting; in the row without a dialog this is
        // true at once.
        EXPECT_TRUE(waitUntil([&] { return !users->sessionDialogShown(); }, 3000)) << c.name;
        EXPECT_EQ(presenter.shown.size(), c.dialog ? 1 : 0) << c.name;
        EXPECT_EQ(errors.size(), c.dialog ? 0 : 1) << c.name << ": the session path takes the error";
        EXPECT_FALSE(users->isSignedIn()) << c.name;
    }
}

} // namespace
