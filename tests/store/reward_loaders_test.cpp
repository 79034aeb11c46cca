/*
 * Runs the user model's loaders for coupons, store credits, agent status and withdrawal options
 * against the fake service. A test signs in, shapes the next reply through the FakeRewards
 * singleton, runs the load to its end and then reads the model's data, the number of requests and
 * the in-flight flags. An entry in dataByPath stays in force until it is removed, so the order of
 * steps within a test matters. The last test keeps two loads of one kind out at once to see which
 * reply counts.
 */
#include "tests/store/rewards_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using RewardLoaders = RewardsFixture;

namespace {
const QString kCoupons = QStringLiteral("/api/v3/user/coupon/get");
const QString kCredits = QStringLiteral("/api/v3/store_credit/get");
const QString kAgent = QStringLiteral("/api/v3/user/agent/status");
const QString kOptions = QStringLiteral("/api/v3/user/usdt/withdrawal-options");

// Keeps the order of the list, so the comparisons below check order as well as content.
QStringList codes(const QList<Coupon> &coupons)
{
    QStringList out;
    for (const Coupon &coupon : coupons)
        out << coupon.code;
    return out;
}
} // namespace

TEST_F(RewardLoaders, CouponsReplaceBothListsAndDropStartAndSendTimes)
{
    signInAlice();
    run(users->loadCoupons());
    EXPECT_EQ(codes(users->unusedCoupons()), QStringList({ "SAVE12", "TENOFF", "BONUS36H" }));
    EXPECT_EQ(codes(users->usedCoupons()), QStringList({ "FREEMONTH" }));
    EXPECT_EQ(host->requestsTo(kCoupons).last().params.value("token").toString(), kAliceToken);

    // The new reply has no used_coupons entry. FREEMONTH from the first load must therefore go,
    // which shows that a load replaces both lists instead of merging into them.
    FakeRewards::instance().coupons
        = QJsonObject { { "unused_coupons", QJsonArray { QJsonObject { { "code", "ONLY" } } } } };
    run(users->loadCoupons());
    EXPECT_EQ(codes(users->unusedCoupons()), QStringList({ "ONLY" }));
    EXPECT_TRUE(users->usedCoupons().isEmpty()) << "a missing list counts as empty";
}

// Every loader: a failure keeps the old data, records no fetch and clears
// its in-flight flag, so the next call asks again.
TEST_F(RewardLoaders, AFailureKeepsWhatTheListsHeld)
{
    signInAlice();
    run(users->loadCoupons());
    run(users->loadStoreCredits());
    // An age of zero makes the loader ask the service even when it has just loaded, so the rows
    // below can repeat the call at once.
    run(users->loadWithdrawalOptions(std::chrono::milliseconds(0)));
    // Alice's load picks up the entry under "1001". Without it there would be no agent record for
    // the failures below to keep.
    FakeRewards::instance().agents.insert("1001", QJsonObject { { "id", 5 }, { "status", "active" } });
    run(users->loadAgentStatus(std::chrono::milliseconds(0)));
    ASSERT_TRUE(users->agentInfo());

    struct Row
    {
        QString path;
        QJsonObject data;
        // A function and not a task, because a task runs once and each row loads twice.
        std::function<QCoro::Task<>()> load;
        QString key;
    };
    // The replies fail in different ways: a list of the wrong type, a list with an item that is no
    // map, and a refusal with a reason. In the options row one good entry stands beside a bad one,
    // and the old two options must stay, so a single bad item rejects the whole reply.
    const QList<Row> rows = {
        { kCoupons, { { "status", "ok" }, { "unused_coupons", "oops" } },
            [this] { return users->loadCoupons(); }, "user_coupons" },
        { kCoupons, { { "status", "ok" }, { "used_coupons", QJsonArray { 3 } } },
            [this] { return users->loadCoupons(); }, "user_coupons" },
        { kCoupons, { { "status", "fail" }, { "reason", "busy" } }, [this] { return users->loadCoupons(); },
            "user_coupons" },
        { kCredits, { { "status", "ok" }, { "credits", QJsonObject {} } },
            [this] { return users->loadStoreCredits(); }, "store_credits" },
        { kOptions, { { "status", "ok" }, { "options", QJsonArray { QJsonObject { { "id", 1 } }, "bad" } } },
            [this] { return users->loadWithdrawalOptions(std::chrono::milliseconds(0)); },
            "withdrawal_options" },
        { kAgent, { { "status", "fail" }, { "reason", "not qualified" } },
            [this] { return users->loadAgentStatus(std::chrono::milliseconds(0)); }, "agent_status" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString() + " "
            + QJsonDocument(row.data).toJson(QJsonDocument::Compact).toStdString());
        FakeRewards::instance().dataByPath.insert(row.path, row.data);
        // Counted relative to this point, because the setup and earlier rows have already asked
        // some of these paths.
        const qsizetype before = requestsTo(row.path);
        run(row.load());
        EXPECT_EQ(requestsTo(row.path), before + 1);
        // These sizes come from the loads before the loop. They are checked in every row, so a
        // failure in one loader may not disturb what another one holds.
        EXPECT_EQ(users->unusedCoupons().size(), 3);
        EXPECT_EQ(users->usedCoupons().size(), 1);
        EXPECT_EQ(users->storeCredits().size(), 4);
        EXPECT_EQ(users->withdrawalOptions().size(), 2);
        ASSERT_TRUE(users->agentInfo());
        EXPECT_FALSE(api().inFlight().value(row.key));
        // With the override gone the fake gives its normal reply again, so the second load
        // succeeds and the next row starts from the same sizes.
        FakeRewards::instance().dataByPath.remove(row.path);
        run(row.load());
        EXPECT_EQ(requestsTo(row.path), before + 2) << "nothing was recorded as fetched";
    }
    EXPECT_TRUE(escaped.isEmpty());
}

// The callback counter tells a skipped call from a finished load: the second call lies within the
// minute, sends nothing and leaves the counter at 1.
TEST_F(RewardLoaders, StoreCreditsPutUnusedFirstAndThrottleByInterval)
{
    signInAlice();
    int loaded = 0;
    run(users->loadStoreCredits(std::chrono::minutes(1), [&loaded] { ++loaded; }));
    QStringList states;
    for (const StoreCredit &credit : users->storeCredits())
        states << credit.state;
    EXPECT_EQ(states, QStringList({ "enable", "enable", "used", "expired" }));
    EXPECT_EQ(loaded, 1);
    run(users->loadStoreCredits(std::chrono::minutes(1), [&loaded] { ++loaded; }));
    EXPECT_EQ(requestsTo(kCredits), 1) << "within the interval";
    EXPECT_EQ(loaded, 1);
    run(users->loadStoreCredits());
    EXPECT_EQ(requestsTo(kCredits), 2) << "without an interval it loads again";
}

// One record is taken through its life: loaded, served from the cache, kept on one refusal,
// cleared on another, and still absent after a malformed reply. Each step builds on the state the
// last one left.
TEST_F(RewardLoaders, AgentStatusReasonsAndCacheAge)
{
    signInAlice();
    FakeRewards::instance().agents.insert("1001", QJsonObject { { "id", 17 }, { "status", "in_review" } });
    // An empty optional is stored as an entry too, so the size counts the calls and the last entry
    // shows what was passed.
    std::vector<std::optional<AgentInfo>> seen;
    auto onLoaded = [&seen](const std::optional<AgentInfo> &info) { seen.push_back(info); };
    run(users->loadAgentStatus(std::chrono::seconds(60), onLoaded));
    ASSERT_TRUE(users->agentInfo());
    EXPECT_EQ(users->agentInfo()->id, "17");
    EXPECT_EQ(users->agentInfo()->email, "alice@example.invalid") << "an empty e-mail takes the user's";
    EXPECT_EQ(analytics.defaultParameters().value("agent_status").toString(), "in_review");
    run(users->loadAgentStatus(std::chrono::seconds(60), onLoaded));
    EXPECT_EQ(requestsTo(kAgent), 1) << "younger than the cache age";
    EXPECT_EQ(seen.size(), 1u) << "onLoaded only after a load";

    FakeRewards::instance().agentStatusReason = "not qualified";
    // With the 60 seconds used above, the record would still be young enough and the refusal would
    // not be fetched.
    run(users->loadAgentStatus(std::chrono::milliseconds(0), onLoaded));
    EXPECT_EQ(requestsTo(kAgent), 2);
    EXPECT_TRUE(users->agentInfo()) << "a refusal keeps the record";
    EXPECT_EQ(seen.size(), 1u);

    FakeRewards::instance().agentStatusReason = "not active agent";
    run(users->loadAgentStatus(std::chrono::milliseconds(0), onLoaded));
    EXPECT_FALSE(users->agentInfo()) << "no agent: the record is cleared";
    // Clearing the record counts as a load: the callback runs with an empty optional. The size is
    // asserted first because back() on an empty vector is undefined.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen.back());
    EXPECT_EQ(analytics.defaultParameters().value("agent_status").toString(), "");

    // The reason is cleared so that the reply set by path is what shapes the answer.
    FakeRewards::instance().agentStatusReason.clear();
    FakeRewards::instance().dataByPath.insert(
        kAgent, QJsonObject { { "status", "ok" }, { "agent", "text" } });
    run(users->loadAgentStatus(std::chrono::milliseconds(0), onLoaded));
    EXPECT_FALSE(users->agentInfo()) << "an agent that is not a map is no record";
    // The callback ran again, so this reply is taken as a load without a record and not as a
    // failure.
    EXPECT_EQ(seen.size(), 3u);
}

// An explicit null is a valid answer that empties the list, unlike a list with a bad item, which
// leaves the old options in place. Two options are loaded first so that the empty list at the end
// means something.
TEST_F(RewardLoaders, WithdrawalOptionsNullIsEmpty)
{
    signInAlice();
    run(users->loadWithdrawalOptions(std::chrono::milliseconds(0)));
    ASSERT_EQ(users->withdrawalOptions().size(), 2);
    EXPECT_EQ(users->withdrawalOptions().at(1).points, 1000);
    FakeRewards::instance().dataByPath.insert(
        kOptions, QJsonObject { { "status", "ok" }, { "options", QJsonValue() } });
    run(users->loadWithdrawalOptions(std::chrono::milliseconds(0)));
    EXPECT_TRUE(users->withdrawalOptions().isEmpty());
}

TEST_F(RewardLoaders, InvalidTokenTakesTheSignedOutPath)
{
    signInAlice();
    FakeRewards::instance().dataByPath.insert(
        kCoupons, QJsonObject { { "status", "fail" }, { "reason", "invalid token" } });
    run(users->loadCoupons());
    // The sign-out may finish after the load's own task has ended, so it is polled for up to 3000
    // ms.
    EXPECT_TRUE(waitUntil([this] { return !users->isSignedIn(); }, 3000));
    EXPECT_EQ(presenter.shown.size(), 1);
}

// A load that is out when another user signs in: the new user's load runs at
// once, and the old reply changes no list and no flag.
TEST_F(RewardLoaders, AReplyForAUserWhoLeftIsDropped)
{
    signInAlice();
    struct Row
    {
        QString path;
        QString key;
        std::function<QCoro::Task<>()> load;
        // Tells whether the data that this row's load fills is there.
        std::function<bool()> filled;
    };
    const QList<Row> rows = {
        { kCoupons, "user_coupons", [this] { return users->loadCoupons(); },
            [this] { return !users->unusedCoupons().isEmpty(); } },
        { kCredits, "store_credits", [this] { return users->loadStoreCredits(); },
            [this] { return !users->storeCredits().isEmpty(); } },
        { kAgent, "agent_status", [this] { return users->loadAgentStatus(std::chrono::milliseconds(0)); },
            [this] { return users->agentInfo().has_value(); } },
        { kOptions, "withdrawal_options",
            [this] { return users->loadWithdrawalOptions(std::chrono::milliseconds(0)); },
            [this] { return !users->withdrawalOptions().isEmpty(); } },
    };
    // Users alternate from row to row, starting with Alice, so she is signed in again for the
    // third row, the agent status. Her entry would give a record if the old reply were accepted;
    // moving that row would lose this check.
    FakeRewards::instance().agents.insert("1001", QJsonObject { { "id", 1 }, { "status", "active" } });
    bool alice = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // 800 ms keeps the first load out while the user changes.
        FakeRewards::instance().delayByPath.insert(row.path, 800);
        QCoro::Task<> slow = row.load();
        QPointer<QObject> guard(users.get());
        bool slowDone = false;
        // Sets a flag when the task ends, so the test can poll two loads side by side instead of
        // blocking on one. The task is moved into the coroutine, which then owns it; done is a
        // reference and has to outlive it.
        auto watch = [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
            co_await std::move(task);
            done = true;
        };
        QCoro::Task<> watched = watch(std::move(slow), slowDone);
        // The request must have reached the host before the user changes, or no old reply would be
        // under way.
        ASSERT_TRUE(
            waitUntil([&] { return requestsTo(row.path) > 0 && api().inFlight().value(row.key); }, 2000));
        const qsizetype before = requestsTo(row.path);
        if (alice)
            signInBob();
        else
            signInAlice();
        alice = !alice;
        EXPECT_FALSE(row.filled()) << "a change of user clears the list";
        EXPECT_FALSE(api().inFlight().value(row.key)) << "the new user need not wait";
        // Longer than the first delay of 800 ms, so the old reply lands while the new load is
        // still out and its effect on the flag can be seen.
        FakeRewards::instance().delayByPath.insert(row.path, 1500);
        QCoro::Task<> fresh = row.load();
        bool freshDone = false;
        QCoro::Task<> watchedFresh = watch(std::move(fresh), freshDone);
        // The new request has to arrive while the old load is unfinished; arriving afterwards
        // would mean that it had waited.
        EXPECT_TRUE(waitUntil([&] { return requestsTo(row.path) == before + 1 && !slowDone; }, 600))
            << "the new user's load ran at once";
        ASSERT_TRUE(waitUntil([&] { return slowDone; }, 5000));
        EXPECT_FALSE(row.filled()) << "the old reply lands nowhere";
        EXPECT_TRUE(api().inFlight().value(row.key)) << "the old reply leaves the new load's flag";
        ASSERT_TRUE(waitUntil([&] { return freshDone; }, 5000));
        EXPECT_FALSE(api().inFlight().value(row.key));
        FakeRewards::instance().delayByPath.remove(row.path);
        host->clearRequests();
        (void)guard;
        (void)watched;
        (void)watchedFresh;
    }
}
