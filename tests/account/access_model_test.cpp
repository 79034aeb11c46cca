// Entitlements through the fake service: the list and its account facts,
// one order with its upgrade, one load at a time, and bad replies.
#include "tests/account/account_fixture.h"

#include "core/locale_model.h"
#include "platform/clock.h"

namespace {

// Times and amounts left at nullptr are omitted from the entry, not sent as empty. payamount is
// JSON held inside a string, as in "{\"rmb\": 12.9}", which lets a case pass text that does not
// parse.
QJsonObject entry(
    const char *oid, const char *state, const char *paytime = nullptr, const char *payamount = nullptr)
{
    QJsonObject map { { QStringLiteral("oid"), QString::fromLatin1(oid) },
        { QStringLiteral("state"), QString::fromLatin1(state) } };
    if (paytime)
        map.insert(QStringLiteral("paytime"), QString::fromLatin1(paytime));
    if (payamount)
        map.insert(QStringLiteral("payamount"), QString::fromLatin1(payamount));
    return map;
}

// Starts each test with Alice signed in, account "1001". load() drives a request to its end; tests
// that need overlapping loads use spawnGuarded. listRequests counts calls to the list endpoint
// only, so order queries do not disturb it.
class Entitlements : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        signInAlice();
    }
    FakeAccount &alice() { return *FakeAccountStore::instance().account(QStringLiteral("1001")); }
    void load() { run(access->load(QString::fromLatin1(kAliceToken))); }
    qsizetype listRequests() const { return requestsTo(QStringLiteral("/api/v3/user/access/get")); }
};

// Checks how the list sets two facts about the user. New stays true only for a single entitlement
// that is the sign-up order, paid within a second of the account's creation: 00:00:01 passes,
// 00:00:02 does not. Never-purchased turns false only when an amount above zero was paid; zero and
// unreadable amounts count as unpaid.
TEST_F(Entitlements, AccountFactsFromTheList)
{
    struct Case
    {
        const char *name;
        QJsonArray accesses;
        // The user's two flags as set before the load and as expected after it; the last two
        // numbers are the sizes of the enabled and disabled lists.
        bool newBefore;
        bool neverBefore;
        bool newAfter;
        bool neverAfter;
        int enabled;
        int disabled;
    };
    // alice's account was made at 2025-01-01 00:00:00; her order is "o-1".
    const Case cases[] = {
        { "only paying entries change nothing", QJsonArray { entry("o-1", "paying", "2025-01-01 00:00:00") },
            true, true, true, true, 0, 0 },
        { "the sign-up order within a second", QJsonArray { entry("o-1", "enable", "2025-01-01 00:00:01") },
            false, false, true, true, 1, 0 },
        { "a second entitlement of any kind",
            QJsonArray { entry("o-1", "enable", "2025-01-01 00:00:00"),
                entry("o-2", "disable", "2025-03-01 00:00:00") },
            true, false, false, true, 1, 1 },
        { "paid two seconds later", QJsonArray { entry("o-1", "enable", "2025-01-01 00:00:02") }, true, false,
            false, true, 1, 0 },
        { "another order", QJsonArray { entry("o-9", "enable", "2025-01-01 00:00:00") }, true, false, false,
            true, 1, 0 },
        { "rmb 12.9 was paid", QJsonArray { entry("o-2", "ENABLE", nullptr, R"({"rmb": 12.9})") }, false,
            true, false, false, 1, 0 },
        { "rmb 0 was not", QJsonArray { entry("o-2", "enable", nullptr, R"({"rmb": 0})") }, false, false,
            false, true, 1, 0 },
        { "payamount not JSON", QJsonArray { entry("o-2", "enable", nullptr, "12.9 yuan") }, false, false,
            false, true, 1, 0 },
    };
    for (const Case &c : cases) {
        alice().accesses = c.accesses;
        // From the second case on, at least one flag starts opposite to its expected value, so a
        // load that left the flags alone would fail. The first case starts with the expected
        // values because nothing may change.
        users->setNewUser(c.newBefore);
        users->setUserNeverPurchased(c.neverBefore);
        load();
        EXPECT_EQ(access->enabledAccess.size(), c.enabled) << c.name;
        EXPECT_EQ(access->disabledAccess.size(), c.disabled) << c.name;
        EXPECT_EQ(users->isNewUser(), c.newAfter) << c.name;
        EXPECT_EQ(users->userNeverPurchased(), c.neverAfter) << c.name;
    }
}

// Covers sorting, skipped entries and derived fields in one reply. Enabled entries come newest
// payment first, with the undated one last, although the reply lists them in another order.
TEST_F(Entitlements, RecordFieldsAndOrder)
{
    // The clock is fixed at midnight UTC so that secondsLeft is exact: the end at 00:01:40 leaves
    // 100 seconds, and the end in January is clamped to 0 instead of going negative.
    Clock::setNowForTests(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC));
    alice().accesses = QJsonArray {
        QJsonObject { { "oid", "undated" }, { "state", "enable" }, { "end", "2026-06-01 00:01:40" } },
        QJsonObject { { "oid", "old" }, { "state", "enable" }, { "paytime", "2025-02-01 00:00:00" },
            { "end", "2026-01-01 00:00:00" }, { "flow", -1 }, { "payamount", R"({"rmb": "12.9"})" } },
        QJsonObject { { "oid", "new" }, { "state", "enable" }, { "paytime", "2026-02-01 00:00:00" } },
        "not a map",
        QJsonObject { { "oid", "timeout" }, { "state", "timeout" } },
    };
    load();
    ASSERT_EQ(access->enabledAccess.size(), 3) << "non-map and other states are skipped";
    EXPECT_EQ(access->enabledAccess.at(0).oid, QStringLiteral("new"));
    EXPECT_EQ(access->enabledAccess.at(1).oid, QStringLiteral("old"));
    EXPECT_EQ(access->enabledAccess.at(2).oid, QStringLiteral("undated"));
    const Access &old = access->enabledAccess.at(1);
    EXPECT_EQ(old.secondsLeft, 0) << "an end in the past";
    EXPECT_EQ(old.flow, -1) << "unlimited traffic";
    // The amount is the text "12.9" inside the payamount JSON; it is read as a number and cut to
    // whole units, giving 12.
    EXPECT_EQ(old.rmb, 12);
    EXPECT_EQ(access->enabledAccess.at(2).secondsLeft, 100);
    // The stored reply keeps all five entries, including the two that reached neither list.
    EXPECT_EQ(access->accessReply.value(QStringLiteral("accesses")).toArray().size(), 5);
}

// The entry whose oid matches the user's order becomes the user's access. The user model notifies
// only when the device limit differs: none to 3 notifies, 3 to 3 does not, 3 to 5 does.
TEST_F(Entitlements, TheCurrentOrderAttachesAndALinkChangeNotifiesTheUser)
{
    alice().accesses = QJsonArray { QJsonObject { { "oid", "o-1" }, { "state", "enable" }, { "link", 3 } } };
    int before = userNotifications;
    load();
    ASSERT_TRUE(users->user()->access);
    EXPECT_EQ(users->user()->access->link, 3);
    EXPECT_EQ(userNotifications, before + 1);

    before = userNotifications;
    load();
    EXPECT_EQ(userNotifications, before) << "the same device limit";
    alice().accesses = QJsonArray { QJsonObject { { "oid", "o-1" }, { "state", "enable" }, { "link", 5 } } };
    load();
    EXPECT_EQ(users->user()->access->link, 5);
    // The baseline was taken before the repeated load, so one notification here covers both loads
    // and proves that only the changed limit counted.
    EXPECT_EQ(userNotifications, before + 1);
}

// Alice's second load joins the running one, giving one request. In the second round her load runs
// first and Bob's two calls collapse into one queued request, giving two more: before + 3 in
// total.
TEST_F(Entitlements, OneLoadAtATimeAndAnotherTokenWaitsItsTurn)
{
    alice().accesses = QJsonArray { entry("o-1", "enable") };
    // The delay keeps the first request open while the other calls arrive; without it they might
    // not overlap.
    FakeAccountStore::instance().setDelay(QStringLiteral("1001"), 150);
    FakeAccount bob;
    bob.uid = QStringLiteral("2002");
    bob.accesses = QJsonArray { entry("b-1", "enable"), entry("b-2", "disable") };
    FakeAccountStore::instance().addAccount(bob);
    FakeAccountStore::instance().addToken(bob.uid, QStringLiteral("tok-bob"));

    const qsizetype before = listRequests();
    spawnGuarded(access->load(QString::fromLatin1(kAliceToken)));
    spawnGuarded(access->load(QString::fromLatin1(kAliceToken)));
    ASSERT_TRUE(waitUntil([&] { return !access->loading; }, 3000));
    EXPECT_EQ(listRequests(), before + 1) << "the same token twice sends one request";

    spawnGuarded(access->load(QString::fromLatin1(kAliceToken)));
    spawnGuarded(access->load(QStringLiteral("tok-bob")));
    spawnGuarded(access->load(QStringLiteral("tok-bob")));
    // Both conditions are needed: loading could be false before the queued request starts, and the
    // count is reached before its reply arrives.
    ASSERT_TRUE(waitUntil([&] { return listRequests() == before + 3 && !access->loading; }, 3000));
    // The extra wait gives an unwanted fourth request time to show up before the count is checked
    // again.
    settle(50);
    EXPECT_EQ(listRequests(), before + 3) << "the other token ran once, after the first";
    EXPECT_EQ(
        host->requestsTo(QStringLiteral("/api/v3/user/access/get")).last().params.value("token").toString(),
        QStringLiteral("tok-bob"));
    // Bob's reply came last, so the lists hold his one enabled and one disabled entry, not Alice's
    // single one.
    EXPECT_EQ(access->enabledAccess.size(), 1);
    EXPECT_EQ(access->disabledAccess.size(), 1);
}

// A reply that arrives after sign-out must not fill the lists again with the previous user's
// entitlements.
TEST_F(Entitlements, ALoadAcrossSignOutIsDropped)
{
    alice().accesses = QJsonArray { entry("o-1", "enable") };
    FakeAccountStore::instance().setDelay(QStringLiteral("1001"), 200);
    spawnGuarded(access->load(QString::fromLatin1(kAliceToken)));
    // Signing out only once the host has the request puts the sign-out between request and reply.
    ASSERT_TRUE(waitUntil([&] { return listRequests() == 1; }, 3000));
    run(users->logout(true));
    ASSERT_TRUE(waitUntil([&] { return !access->loading; }, 3000));
    EXPECT_TRUE(access->enabledAccess.isEmpty());
    EXPECT_TRUE(access->accessReply.isEmpty());
}

// The first load gives the lists something to lose. One bad body has a map where the array
// belongs, the other is a bare JSON string; each must leave the lists as they were, notify once
// and end loading.
TEST_F(Entitlements, BadRepliesKeepTheListsAndNotify)
{
    alice().accesses = QJsonArray { entry("o-1", "enable") };
    load();
    ASSERT_EQ(access->enabledAccess.size(), 1);
    QStringList seen;
    for (const char *body : { R"({"status": "ok", "accesses": {"oid": "o-1"}})", R"("text")" }) {
        // The fault serves one request on this path, so each body meets exactly one load.
        host->addFault(FakeFault::raw(body).count(1).onPath(QStringLiteral("/api/v3/user/access/get")));
        const int before = accessNotifications;
        load();
        EXPECT_EQ(access->enabledAccess.size(), 1) << body << ": never half-replaced";
        EXPECT_EQ(accessNotifications, before + 1) << body;
        EXPECT_FALSE(access->loading);
    }
    // A failed status fails before the lists are touched.
    host->addFault(
        FakeFault::raw(R"({"status": "fail", "reason": "busy"})").count(1).onPath("/api/v3/user/access/get"));
    load();
    EXPECT_EQ(access->enabledAccess.size(), 1);
    // The reason "busy" is an ordinary failure: no dialog is shown and the session stays.
    EXPECT_TRUE(presenter.shown.isEmpty());
}

// An unknown token is refused by the server, which signs the user out and shows a single dialog.
TEST_F(Entitlements, ARefusedListEndsTheSession)
{
    load();
    access->enabledAccess = { Access() };
    run(access->load(QStringLiteral("tok-unknown")));
    // Waits for the dialog to close as well as for the user to go, since the sign-out runs on
    // after load returns.
    EXPECT_TRUE(waitUntil([&] { return !users->user() && !users->sessionDialogShown(); }, 3000));
    EXPECT_EQ(presenter.shown.size(), 1);
}

// The upgrade is returned only on request: the default call yields "order" alone, the call with
// true adds "upgrade", even though that order is still "paying".
TEST_F(Entitlements, OneOrderWithItsUpgrade)
{
    alice().accesses = QJsonArray { QJsonObject { { "oid", "o-1" }, { "state", "enable" }, { "link", 2 } } };
    alice().upgrades.insert(QStringLiteral("o-1"), QJsonObject { { "oid", "u-1" }, { "state", "paying" } });
    QHash<QString, Access> found
        = run(access->fetchOrderAccess(QStringLiteral("o-1"), QString::fromLatin1(kAliceToken)));
    EXPECT_EQ(found.keys(), QStringList { "order" });
    found = run(access->fetchOrderAccess(QStringLiteral("o-1"), QString::fromLatin1(kAliceToken), true));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.value(QStringLiteral("order")).link, 2);
    EXPECT_EQ(found.value(QStringLiteral("upgrade")).oid, QStringLiteral("u-1"));
    // The flag travels as the text "true", not as a JSON boolean.
    EXPECT_EQ(
        host->requestsTo(QStringLiteral("/api/v3/access/get")).last().params.value("include_upgrade_access"),
        QJsonValue(QStringLiteral("true")));

    // An unknown order gives an empty result, not an exception, and leaves the notification count
    // unchanged.
    const int before = accessNotifications;
    found = run(access->fetchOrderAccess(QStringLiteral("o-404"), QString::fromLatin1(kAliceToken)));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(accessNotifications, before) << "a failed order query does not notify";
}

} // namespace
