/*
 * Runs the plans page against the fake account and store: how orders are sorted into kinds, what a
 * switch does and when the page refreshes. SetUp() gives the account three orders before anyone
 * signs in, and openPlans() then builds the page and waits until they have arrived. A switch goes
 * from choose() through a confirmation, answered by the fixture, to the users model, and the page
 * follows that model. The fake's switch script is shared by the whole process, so a test sets it
 * before the switch and TearDown() restores it.
 */
#include "core/app_values.h"
#include "core/secure_storage.h"
#include "store/pages/my_plans_page_state.h"
#include "tests/store/pages/store_page_fixture.h"

namespace {
// Every order is for the same plan, so the tests tell them apart by order id, state, device count
// (link) and time. The date texts are read as UTC.
QJsonObject order(
    const char *oid, const char *state, qint64 link, qint64 time, const char *end, const char *paid)
{
    return QJsonObject { { "oid", oid }, { "pid", "101" }, { "state", state }, { "app", AppValues::appId() },
        { "link", link }, { "time", time }, { "end", end }, { "paytime", paid }, { "name", "Monthly" } };
}
} // namespace

class MyPlans : public StorePageFixture
{
protected:
    void SetUp() override
    {
        StorePageFixture::SetUp();
        // The times differ by one second on purpose: 2592000 s is exactly 30 days, 2592001 s is a
        // part more. The device counts matter too: o-2 covers one device, which is enough for one
        // in use and too few for two.
        alice().accesses = QJsonArray {
            order("o-1", "enable", 2, 2592000, "2099-01-01 00:00:00", "2024-05-01 10:00:00"),
            order("o-2", "enable", 1, 2592001, "2099-02-01 00:00:00", "2024-05-02 10:00:00"),
            order("o-3", "disable", 3, 2592000, "2020-01-01 00:00:00", "2024-05-03 10:00:00"),
        };
        // The switch confirmations, answered here; the other dialogs as the store fixture answers them.
        auto others = shell->onDialog;
        // The earlier handler was copied before this line overwrites it, so the lambda can pass on
        // the dialogs it does not answer.
        shell->onDialog = [this, others](RouterEntry &entry) -> std::optional<QVariant> {
            if (entry.view() != QLatin1String("AppDialog"))
                return others(entry);
            // The dialog is recorded as its title, a bar and its texts. A dialog without body text
            // therefore ends with the bar, which the switch tests rely on to tell whether there
            // was a warning.
            const QObject *state = entry.state();
            confirmations << state->property("title").toString() + QLatin1Char('|')
                    + state->property("contentTexts").toStringList().join(QLatin1Char('\n'));
            return QVariant(confirmAnswer);
        };
    }
    void TearDown() override
    {
        // The page holds plain pointers to the users and access models, so it goes before the base
        // fixture takes those down.
        page.reset();
        FakeStore::instance().planSwitch = FakeSwitchScript::Switch;
        StorePageFixture::TearDown();
    }
    FakeAccount &alice() { return *FakeAccountStore::instance().account(QStringLiteral("1001")); }

    // Opened as the route opens it, with the fetch times the sign-in left.
    MyPlansPageState &openPlans()
    {
        page = std::make_unique<MyPlansPageState>(
            MyPlansPageState::Models { users.get(), access.get(), &storeAnalytics });
        // This call starts the page's refresh. The wait covers the orders, and the short settle
        // after it lets the page take in what they changed.
        page->onDependenciesChanged();
        waitUntil([this] { return !access->isLoading() && !access->enabledAccess.isEmpty(); }, 5000);
        settle(30);
        return *page;
    }
    // Gives null for an unknown order id. The tests dereference the result directly, so they ask
    // only for orders set up above.
    const MyPlanOrderList::Row *row(const QString &oid) const
    {
        for (const MyPlanOrderList::Row &r : page->orders()->rows())
            if (r.oid == oid)
                return &r;
        return nullptr;
    }

    std::unique_ptr<MyPlansPageState> page;
    QStringList confirmations;
    bool confirmAnswer = true;
};

TEST_F(MyPlans, DaysAndDatesOfEachKindOfOrder)
{
    // 2592000 / 86400 is 30 with nothing over, so the plus is empty; one second more gives "30+".
    EXPECT_EQ(MyPlansPageState::daysText(2592000),
        LocaleModel::instance().translate(QStringLiteral("plan_switch_days_remain_plus"), std::nullopt,
            { { "days", 30 }, { "day_unit", LocaleModel::instance().translate(QStringLiteral("day_unit")) },
                { "day_plus", "" } }));
    EXPECT_TRUE(MyPlansPageState::daysText(2592001).contains(QStringLiteral("30+")));
    EXPECT_FALSE(MyPlansPageState::daysText(2592000).contains(QLatin1Char('+')));

    signInAlice();
    MyPlansPageState &p = openPlans();
    ASSERT_EQ(p.orders()->rowCount(), 3);
    // The user's own order is the current one, and the selection starts on it.
    EXPECT_EQ(p.currentOid(), QStringLiteral("o-1"));
    EXPECT_EQ(p.selectedOid(), QStringLiteral("o-1"));
    // An enabled order is current if it is the user's and waiting if not. o-3 is disabled and its
    // end is long past.
    EXPECT_EQ(row("o-1")->kind, QStringLiteral("current"));
    EXPECT_EQ(row("o-2")->kind, QStringLiteral("waiting"));
    EXPECT_EQ(row("o-3")->kind, QStringLiteral("expired"));
    // A waiting order counts its whole time: 2592001 s is 30 days and a part.
    EXPECT_TRUE(row("o-2")->days.contains(QStringLiteral("30+")));
    // The expected dates go through local time as the page's do, since a payment near midnight UTC
    // can fall on another day. The current order is written with slashes, the expired one with
    // dashes.
    const QDateTime paid = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(row("o-1")->payTime, paid.toLocalTime().toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_EQ(row("o-3")->payTime,
        QDateTime(QDate(2024, 5, 3), QTime(10, 0), Qt::UTC)
            .toLocalTime()
            .toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(row("o-3")->devices,
        LocaleModel::instance().translate(
            QStringLiteral("plan_device_plural"), std::nullopt, { { "count", 3 } }));
    EXPECT_TRUE(row("o-1")->upgradeActions);
    EXPECT_FALSE(row("o-2")->upgradeActions);
    // An order without a payment time gets the "not applicable" text.
    Access none;
    EXPECT_EQ(MyPlansPageState::payTimeText(none, true),
        LocaleModel::instance().translate(QStringLiteral("not_applicable")));

    // The add-device button asks for the same plan with one device more.
    p.addDeviceTo(QStringLiteral("o-1"));
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().name, QStringLiteral("planUpgrade"));
    // o-1 covers 2 devices, so the upgrade is asked for 3.
    EXPECT_EQ(routes.first().params.value(QStringLiteral("devices")).toLongLong(), 3);
    EXPECT_EQ(routes.first().params.value(QStringLiteral("pid")), QStringLiteral("101"));
}

TEST_F(MyPlans, ASwitchMakesTheChosenOrderCurrent)
{
    signInAlice();
    MyPlansPageState &p = openPlans();
    // The body of the confirmation depends on this count: o-2 covers 1 device and 1 is in use, so
    // nothing is added.
    ASSERT_EQ(p.devicesInUse(), 1);
    confirmAnswer = false;
    run(p.choose(QStringLiteral("o-2")));
    EXPECT_EQ(confirmations.size(), 1);
    EXPECT_TRUE(confirmations.first().endsWith(QLatin1Char('|'))) << "1 device covers the 1 in use";
    // After a "no" the selection is back on the current order, and no request has left.
    EXPECT_EQ(p.selectedOid(), QStringLiteral("o-1"));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/plan/switch")), 0);

    confirmAnswer = true;
    run(p.choose(QStringLiteral("o-2")));
    // One request in all, since the declined try sent none. The same goes for the event count
    // below.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/plan/switch")), 1);
    // The users model takes the new order first; the page's current order is read from it.
    EXPECT_EQ(users->user()->oid, QStringLiteral("o-2"));
    EXPECT_EQ(p.currentOid(), QStringLiteral("o-2"));
    EXPECT_FALSE(p.switching());
    EXPECT_EQ(eventCount(QStringLiteral("switch_plan")), 1);
    ASSERT_FALSE(popups.isEmpty());
    EXPECT_EQ(
        popups.last().title, LocaleModel::instance().translate(QStringLiteral("plan_switch_success_title")));
}

TEST_F(MyPlans, ChoosingAnOrderForFewerDevicesWarns)
{
    signInAlice();
    // A second token on the account counts as a second device. The refresh has to ask for devices,
    // or the count would not reach the users model.
    FakeAccountStore::instance().addToken(QStringLiteral("1001"), QStringLiteral("tok-2"));
    UserRefreshOptions options;
    options.devices = true;
    run(users->refreshUser(options));
    MyPlansPageState &p = openPlans();
    // Choosing before the page knows of both devices would bring up the confirmation without its
    // warning. With 2 in use, o-2's single device is too few.
    ASSERT_TRUE(waitUntil([&] { return p.devicesInUse() == 2; }, 3000));
    confirmAnswer = false;
    run(p.choose(QStringLiteral("o-2")));
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_TRUE(confirmations.first().endsWith(
        LocaleModel::instance().translate(QStringLiteral("switch_plan_confirm_body"))));
}

TEST_F(MyPlans, ARefusedSwitchLeavesTheUserAsItWas)
{
    signInAlice();
    MyPlansPageState &p = openPlans();
    // A copy, so it still holds the old token whatever the switch does to the model.
    const User before = *users->user();
    FakeStore::instance().planSwitch = FakeSwitchScript::Fail;
    run(p.choose(QStringLiteral("o-2")));
    EXPECT_EQ(users->user()->oid, QStringLiteral("o-1"));
    EXPECT_EQ(users->user()->token, before.token);
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_EQ(p.selectedOid(), QStringLiteral("o-1"));
    // A refused switch is logged as well; only a declined confirmation leaves no event.
    EXPECT_EQ(eventCount(QStringLiteral("switch_plan")), 1);
    ASSERT_FALSE(popups.isEmpty());
    EXPECT_EQ(
        popups.last().title, LocaleModel::instance().translate(QStringLiteral("plan_switch_failed_title")));
}

TEST_F(MyPlans, AReplyWithoutTokenKeepsTheTokenSent)
{
    signInAlice();
    FakeStore::instance().planSwitch = FakeSwitchScript::NoToken;
    bool done = false;
    // Calls the users model directly, so no page and no confirmation take part.
    run(users->switchPlan(QStringLiteral("o-2"), {}, [&](const std::optional<User> &) { done = true; }));
    EXPECT_TRUE(done);
    // The order moves on to o-2 while the token sent with the request stays, which keeps the user
    // signed in.
    EXPECT_EQ(users->user()->token, QString::fromLatin1(kAliceToken));
    EXPECT_EQ(users->user()->oid, QStringLiteral("o-2"));
    EXPECT_TRUE(users->isSignedIn());
}

TEST_F(MyPlans, NotTimeStopsTheTunnelAfterTheSwitch)
{
    signInAlice();
    vpn->setConnected(true);
    // Cleared after connecting, so that only calls made by the switch are counted.
    tunnel->clearCalls();
    FakeStore::instance().planSwitch = FakeSwitchScript::NotTime;
    bool done = false;
    run(users->switchPlan(QStringLiteral("o-2"), {}, [&](const std::optional<User> &) { done = true; }));
    EXPECT_TRUE(done);
    EXPECT_EQ(users->user()->oid, QStringLiteral("o-2"));
    // The switch callback can come before the tunnel is told to stop, hence the wait. The new
    // order is kept even though the tunnel goes off.
    EXPECT_TRUE(waitUntil([&] { return tunnel->callCount(QStringLiteral("off")) == 1; }, 3000));
}

TEST_F(MyPlans, TheRefreshWaitsForAUserStatusInFlight)
{
    signInAlice();
    // Marks a user status request as running without sending one. The page is built by hand here,
    // because openPlans() would wait for orders that are being held back.
    api().inFlight()[QStringLiteral("user_status")] = true;
    page = std::make_unique<MyPlansPageState>(
        MyPlansPageState::Models { users.get(), access.get(), &storeAnalytics });
    // Counted after the sign-in, which makes user requests of its own.
    const qsizetype before = requestsTo(QStringLiteral("/api/v3/user/get"));
    page->onDependenciesChanged();
    settle(30);
    EXPECT_TRUE(page->refreshPending());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/user/get")), before);
    api().inFlight()[QStringLiteral("user_status")] = false;
    // Clearing the flag tells nobody. The page looks at it again only when the access model
    // reports a change, so the signal is sent by hand.
    Q_EMIT access->changed();
    settle(30);
    EXPECT_FALSE(page->refreshPending());
    // Exactly one more: the held refresh runs once and is not repeated.
    EXPECT_TRUE(
        waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/get")) == before + 1; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/access/get")) >= 1; }, 3000));
}

// Opened right after the sign-in, whose user refresh is just done: the view
// still asks for the user with the device list and for the orders.
TEST_F(MyPlans, OpeningRightAfterASignInRefreshesTheUserAndTheOrders)
{
    signInAlice();
    // Added after the sign-in's own refresh, so a count of 2 can only come from a later request
    // that asks for devices.
    FakeAccountStore::instance().addToken(QStringLiteral("1001"), QStringLiteral("tok-2"));
    // Both counts are taken before the page opens, so the sign-in's requests do not pass for the
    // page's.
    const qsizetype users0 = requestsTo(QStringLiteral("/api/v3/user/get"));
    const qsizetype orders0 = requestsTo(QStringLiteral("/api/v3/user/access/get"));
    MyPlansPageState &p = openPlans();
    EXPECT_FALSE(p.refreshPending());
    EXPECT_TRUE(
        waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/get")) == users0 + 1; }, 3000));
    EXPECT_TRUE(
        waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/user/access/get")) > orders0; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return p.devicesInUse() == 2; }, 3000));
}
