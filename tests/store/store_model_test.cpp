/*
 * Drives the store model's two jobs, loading plans and paying, against the fake host. Most tests
 * shape the reply or delay it once, run the task to its end, and then compare the requests sent
 * with the lists, flags, callbacks and change notifications. Throttle records and in-flight marks
 * live in the shared api object and not in the model. Several tests therefore count requests to
 * learn whether a call was sent, skipped or repeated.
 */
#include "store/reward_rules.h"
#include "tests/store/store_fixture.h"

#include <QJsonDocument>

namespace {
const QString kPlansPath = QStringLiteral("/api/v3/plan/get");
const QString kPayPath = QStringLiteral("/api/v3/pay");

// A plan without a pid shows as "-", which keeps it apart from one whose pid is empty text.
QStringList pids(const QList<Plan> &plans)
{
    QStringList out;
    for (const Plan &plan : plans)
        out << plan.pid.value_or(QStringLiteral("-"));
    return out;
}

// Sets the three fields the order test varies and leaves the rest at their defaults.
Plan planOf(double weight, qint64 rmb, const char *pid)
{
    Plan plan;
    plan.weight = weight;
    plan.rmb = rmb;
    plan.pid = QLatin1String(pid);
    return plan;
}
// What a page does: await the pay, then close its overlay whatever happened.
QCoro::Task<> checkout(StoreModel *store, int *errors, int *replies, int *overlaysClosed)
{
    const QString method = QStringLiteral("alipay");
    const QJsonObject fields { { QStringLiteral("pid"), QStringLiteral("101") } };
    QCoro::Task<> paying = store->pay([errors](std::exception_ptr) { ++*errors; }, method, fields,
        [replies](const QJsonObject &) { ++*replies; });
    // The line after this runs only if pay completes normally, so a pay that is dropped must still
    // finish and must not throw into its caller.
    co_await std::move(paying);
    ++*overlaysClosed;
}
} // namespace

using StoreModelTest = StoreFixture;

// A load without a kind fills the three lists from one reply. The callback gets the four plans
// together, and listeners are notified once, not once per list.
TEST_F(StoreModelTest, LoadsSplitsAndSortsTheCatalogue)
{
    QList<Plan> given;
    run(store->loadPlans(
        QString(), std::nullopt, std::nullopt, [&](const QList<Plan> &plans) { given = plans; }));
    EXPECT_EQ(pids(store->regularPlans), (QStringList { "101", "102" }));
    EXPECT_EQ(pids(store->vipPlans), (QStringList { "201" }));
    EXPECT_EQ(pids(store->pointPlans), (QStringList { "301" }));
    // The points plan is priced in points, so redeeming it costs something.
    EXPECT_EQ(pointsCostOf(store->pointPlans.first()), 50);
    EXPECT_EQ(pids(given), (QStringList { "301", "101", "102", "201" }));
    EXPECT_EQ(storeNotifications, 1);
    EXPECT_FALSE(store->loading);
    const auto sent = host->requestsTo(kPlansPath);
    ASSERT_EQ(sent.size(), 1);
    // toString() gives empty text for a missing entry too, so this check and the next hold whether
    // the parameter is empty or left out.
    EXPECT_EQ(sent.first().params.value(QStringLiteral("method")).toString(), QString());
    EXPECT_EQ(sent.first().params.value(QStringLiteral("token")).toString(), QString());
}

// "abc" is sent as "buy" and recorded under plansbuy, so it shares its throttle with real buy
// loads. The record is kept per language and is written even though the call gave no interval.
TEST_F(StoreModelTest, UnknownKindLoadsBuyUnderItsThrottleKey)
{
    run(store->loadPlans(QStringLiteral("abc"), QStringLiteral("t1")));
    const auto sent = host->requestsTo(kPlansPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().params.value(QStringLiteral("method")).toString(), QStringLiteral("buy"));
    EXPECT_EQ(sent.first().params.value(QStringLiteral("token")).toString(), QStringLiteral("t1"));
    EXPECT_TRUE(
        api().throttle().lastFetch().value(QStringLiteral("en")).contains(QStringLiteral("plansbuy")));
    EXPECT_TRUE(store->pointPlans.isEmpty());
}

TEST_F(StoreModelTest, IntervalThrottlesAndASkippedLoadStillCompletes)
{
    const std::chrono::milliseconds tenSeconds(10'000);
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, tenSeconds));
    // Within the ten seconds nothing is sent and nobody is notified, yet the task ends, so a
    // caller awaiting it is not left hanging.
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, tenSeconds));
    EXPECT_EQ(requestsTo(kPlansPath), 1);
    EXPECT_EQ(storeNotifications, 1);
    // Without an interval the earlier record is ignored and the request goes out.
    run(store->loadPlans(QStringLiteral("buy")));
    EXPECT_EQ(requestsTo(kPlansPath), 2);
    EXPECT_EQ(storeNotifications, 2);
    // Another kind has its own key.
    run(store->loadPlans(QStringLiteral("point"), std::nullopt, tenSeconds));
    EXPECT_EQ(requestsTo(kPlansPath), 3);
}

TEST_F(StoreModelTest, SameKindInFlightSendsOnce)
{
    host->addFault(FakeFault::delay(150).count(1).onPath(kPlansPath));
    QCoro::Task<> first = store->loadPlans(QStringLiteral("buy"));
    // The task starts running when it is called, so the flag is already set before anything awaits
    // it.
    EXPECT_TRUE(store->loading);
    // The second call finds the first still out and returns without a request. Without the delay
    // above, the two would not reliably overlap.
    run(store->loadPlans(QStringLiteral("buy")));
    run(std::move(first));
    EXPECT_EQ(requestsTo(kPlansPath), 1);
    EXPECT_EQ(storeNotifications, 1);
}

TEST_F(StoreModelTest, PointPlanOnABuyLoadJoinsThePointList)
{
    run(store->loadPlans(QStringLiteral("point")));
    ASSERT_EQ(store->pointPlans.size(), 1);
    // The reply to a buy load is made to hold a single plan whose method is point.
    FakeStore::instance().plansData = QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
        { QStringLiteral("prices"),
            QJsonArray { QJsonObject { { QStringLiteral("pid"), QStringLiteral("399") },
                { QStringLiteral("method"), QStringLiteral("point") } } } } };
    run(store->loadPlans(QStringLiteral("buy")));
    // Plan 301 from the earlier point load stays and 399 is added behind it: a buy load does not
    // empty the point list, and the plan's own method decides where it goes.
    EXPECT_EQ(pids(store->pointPlans), (QStringList { "301", "399" }));
    EXPECT_TRUE(store->regularPlans.isEmpty());
}

TEST_F(StoreModelTest, PlanOrder)
{
    // Lower weight comes first, and at equal weight the higher rmb. Plan 3 (weight 1, rmb 300)
    // therefore leads plan 2 (weight 1, rmb 100), and plan 1 with weight 2 is last.
    QList<Plan> plans { planOf(2, 100, "1"), planOf(1, 100, "2"), planOf(1, 300, "3") };
    std::stable_sort(plans.begin(), plans.end(), StoreModel::plansInOrder);
    EXPECT_EQ(pids(plans), (QStringList { "3", "2", "1" }));
    // With weight and rmb equal, the pid decides. The input 7, 12, x must come out as 12, 7, x, so
    // the pids are not in ascending numeric order.
    QList<Plan> ties { planOf(1, 100, "7"), planOf(1, 100, "12"), planOf(1, 100, "x") };
    std::stable_sort(ties.begin(), ties.end(), StoreModel::plansInOrder);
    EXPECT_EQ(pids(ties), (QStringList { "12", "7", "x" }));
}

TEST_F(StoreModelTest, LanguageSwitchDuringALoadLoadsAgainAndNotifiesAfter)
{
    host->addFault(FakeFault::delay(150).count(1).onPath(kPlansPath));
    int plansCalls = 0;
    QStringList errors;
    QCoro::Task<> load = store->loadPlans(
        QStringLiteral("buy"), std::nullopt, std::nullopt, [&](const QList<Plan> &) { ++plansCalls; },
        [&](std::exception_ptr e) { errors << messageOf(e); });
    // The first request has gone out in English and its reply is still pending, so that reply
    // arrives for a language no longer in use.
    setLanguage(QStringLiteral("zh_hans"));
    run(std::move(load));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char(' ')).toStdString();
    const auto sent = host->requestsTo(kPlansPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).params.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
    EXPECT_EQ(sent.at(1).params.value(QStringLiteral("lang")).toString(), QStringLiteral("zh_hans"));
    // The two replies lead to one notification, although the plans callback runs for each of them.
    EXPECT_EQ(storeNotifications, 1);
    EXPECT_EQ(plansCalls, 2);
}

TEST_F(StoreModelTest, ResetForgetsEveryLanguageWithoutNotifying)
{
    // The interval matters here: after the reset the same calls would be skipped if a record of
    // either language had survived.
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, std::chrono::seconds(10)));
    setLanguage(QStringLiteral("zh_hans"));
    run(store->loadPlans(QStringLiteral("point"), std::nullopt, std::chrono::seconds(10)));
    const int before = storeNotifications;
    store->reset();
    EXPECT_EQ(storeNotifications, before);
    EXPECT_TRUE(store->regularPlans.isEmpty() && store->pointPlans.isEmpty() && store->plansReply.isEmpty());
    run(store->loadPlans(QStringLiteral("point"), std::nullopt, std::chrono::seconds(10)));
    setLanguage(QStringLiteral("en"));
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, std::chrono::seconds(10)));
    // Two loads before the reset and two after it, one per language and kind.
    EXPECT_EQ(requestsTo(kPlansPath), 4);
}

// The reply has status ok, so the fetch is recorded before the prices turn out to be unusable. The
// caller gets an error, but a second call within ten seconds is throttled and the count stays at
// 1.
TEST_F(StoreModelTest, PricesThatAreNoListFailAfterTheFetchIsRecorded)
{
    FakeStore::instance().plansData = QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
        { QStringLiteral("prices"), QStringLiteral("oops") } };
    QStringList errors;
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, std::chrono::seconds(10), {},
        [&](std::exception_ptr e) { errors << messageOf(e); }));
    EXPECT_EQ(errors, QStringList { tr("unexpected_error") });
    EXPECT_FALSE(store->loading);
    // The mark must be cleared on the error path too, or later loads of this kind would be taken
    // for duplicates.
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("plansbuy")));
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, std::chrono::seconds(10)));
    EXPECT_EQ(requestsTo(kPlansPath), 1);
}

TEST_F(StoreModelTest, FailedStatusIsNotRecordedAndCarriesTheReason)
{
    FakeStore::instance().plansData = QJsonObject { { QStringLiteral("status"), QStringLiteral("fail") },
        { QStringLiteral("reason"), "closed" } };
    QStringList errors;
    const auto onError = [&](std::exception_ptr e) { errors << messageOf(e); };
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, std::chrono::seconds(10), {}, onError));
    // A refused load leaves no throttle record, so the same call sends again at once despite its
    // interval. The service's reason reaches the caller as it is.
    run(store->loadPlans(QStringLiteral("buy"), std::nullopt, std::chrono::seconds(10), {}, onError));
    EXPECT_EQ(errors, (QStringList { "closed", "closed" }));
    EXPECT_EQ(requestsTo(kPlansPath), 2);
    EXPECT_EQ(storeNotifications, 0);
}

TEST_F(StoreModelTest, InvalidTokenOnPlansEndsTheSession)
{
    signInAlice();
    FakeStore::instance().plansData = QJsonObject { { QStringLiteral("status"), QStringLiteral("fail") },
        { QStringLiteral("reason"), QStringLiteral("invalid token") } };
    int errors = 0;
    run(store->loadPlans(
        QStringLiteral("buy"), std::nullopt, std::nullopt, {}, [&](std::exception_ptr) { ++errors; }));
    // The prompt may appear after the load has finished, so it is waited for. The error callback
    // stays silent because the session handling takes this failure over.
    EXPECT_TRUE(waitUntil([&] { return !presenter.shown.isEmpty(); }, 2000));
    EXPECT_EQ(errors, 0);
}

TEST_F(StoreModelTest, PayReasonTablesOfBothFlavours)
{
    struct Row
    {
        const char *reason;
        const char *v3;
        const char *legacy; // nullptr: the reason itself
    };
    // The last two rows show the fallback: a reason that has no entry of its own becomes error_500
    // on v3, while the legacy flavour passes the text through. "invalid token" is such a reason
    // here.
    const Row rows[] = {
        { "not found payment", "payment_gateway_error", "payment_gateway_error" },
        { "invalid bill", "payment_gateway_error", "payment_gateway_error" },
        { "invalid input", "payment_gateway_error", "payment_gateway_error" },
        { "not connect redis", "payment_gateway_error", "payment_gateway_error" },
        { "invalid amount", "payment_invalid_amount", "payment_invalid_amount" },
        { "system busy", "payment_gateway_busy", "payment_gateway_busy" },
        { "not found pid", "plan_not_found", "plan_not_found" },
        { "not found coupon", "coupon_not_found", nullptr },
        { "found duplicate coupon", "duplicate_coupon", nullptr },
        { "invalid coupon", "invalid_coupon_code", nullptr },
        { "too many payments", "payment_exceed_limit_msg", "payment_exceed_limit_msg" },
        { "something new", "error_500", nullptr },
        { "invalid token", "error_500", nullptr },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        const QString reason = QLatin1String(row.reason);
        EXPECT_EQ(StoreModel::payReasonMessage(reason, false), tr(row.v3));
        EXPECT_EQ(StoreModel::payReasonMessage(reason, true), row.legacy ? tr(row.legacy) : reason);
    }
}

TEST_F(StoreModelTest, PayRefusalsReachTheCallerPerFlavour)
{
    signInAlice();
    FakeStore::instance().payReasonByPid.insert(QStringLiteral("101"), QStringLiteral("invalid coupon"));
    const QJsonObject fields { { QStringLiteral("pid"), QStringLiteral("101") } };
    // The same refusal is run through both flavours, v3 first. The paying flag has to be down
    // again after the first round, or the second pay would be dropped as a duplicate.
    for (const bool legacy : { false, true }) {
        SCOPED_TRACE(legacy ? "legacy" : "v3");
        useLegacyFlavour(legacy);
        QStringList errors;
        run(store->pay([&](std::exception_ptr e) { errors << messageOf(e); }, QStringLiteral("alipay"),
            fields, [](const QJsonObject &) { FAIL() << "no reply expected"; }));
        EXPECT_EQ(
            errors, QStringList { legacy ? QStringLiteral("invalid coupon") : tr("invalid_coupon_code") });
        EXPECT_FALSE(store->paying);
    }
    // One request per path shows that the flavour chose the endpoint and that neither pay was sent
    // twice.
    EXPECT_EQ(requestsTo(kPayPath), 1);
    const auto legacySent = host->requestsTo(QStringLiteral("/light/spy/pay/v2"));
    ASSERT_EQ(legacySent.size(), 1);
    const QJsonObject params = legacySent.first().params;
    // The caller gave just a pid, so the model supplied the link value itself. The upgrade field
    // is left out altogether when there is no order to upgrade from.
    EXPECT_EQ(params.value(QStringLiteral("link")).toString(), QStringLiteral("0"));
    EXPECT_EQ(params.value(QStringLiteral("coupons")).toString(), QString());
    EXPECT_EQ(params.value(QStringLiteral("currency")).toString(), QString());
    EXPECT_FALSE(params.contains(QStringLiteral("upgrading_from_oid")));
}

// On v3 the refusal is an ordinary payment error and the session survives it, which lets the same
// user pay again on the legacy flavour. There the session ends instead, and the error count stays
// at 1.
TEST_F(StoreModelTest, InvalidTokenPayGoesToTheCallerOnV3AndEndsTheSessionOnLegacy)
{
    signInAlice();
    FakeStore::instance().payReasonByPid.insert(QStringLiteral("101"), QStringLiteral("invalid token"));
    const QJsonObject fields { { QStringLiteral("pid"), QStringLiteral("101") } };
    QStringList errors;
    const auto onError = [&](std::exception_ptr e) { errors << messageOf(e); };
    run(store->pay(onError, QStringLiteral("alipay"), fields, {}));
    EXPECT_EQ(errors, QStringList { tr("error_500") });
    EXPECT_TRUE(presenter.shown.isEmpty());
    useLegacyFlavour(true);
    run(store->pay(onError, QStringLiteral("alipay"), fields, {}));
    EXPECT_TRUE(waitUntil([&] { return !presenter.shown.isEmpty(); }, 2000));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(StoreModelTest, UsdtPaysOnV3WithTheCallersFieldsWinning)
{
    signInAlice();
    // The legacy flavour is switched on to show that usdt goes to the v3 path regardless.
    useLegacyFlavour(true);
    QJsonObject reply;
    run(store->pay({}, QStringLiteral("usdt"),
        QJsonObject { { QStringLiteral("pid"), QStringLiteral("102") },
            { QStringLiteral("link"), QStringLiteral("1") },
            { QStringLiteral("coupons"), QJsonArray { QStringLiteral("A"), QStringLiteral("B") } } },
        [&](const QJsonObject &data) { reply = data; }));
    const auto sent = host->requestsTo(kPayPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().transport, QStringLiteral("post"));
    EXPECT_EQ(
        sent.first().params.value(QStringLiteral("token")).toString(), QString::fromLatin1(kAliceToken));
    EXPECT_EQ(sent.first().params.value(QStringLiteral("method")).toString(), QStringLiteral("usdt"));
    // The caller's two coupons arrive as an array, so the model's own value for that field has not
    // replaced them.
    EXPECT_EQ(sent.first().params.value(QStringLiteral("coupons")).toArray().size(), 2);
    EXPECT_EQ(reply.value(QStringLiteral("amount")).toString(), QStringLiteral("12500000"));
    EXPECT_TRUE(reply.value(QStringLiteral("oid")).toString().startsWith(QStringLiteral("ord-")));
}

// The delay keeps the first pay out while the second one starts. The second ends without a request
// or a callback, but its caller still closes its overlay, so one is closed before the first pay is
// done and two after it.
TEST_F(StoreModelTest, SecondPayWhileOneRunsIsDroppedAndBothCallersGoOn)
{
    signInAlice();
    host->addFault(FakeFault::delay(150).count(1).onPath(kPayPath));
    int replies = 0;
    int errors = 0;
    int overlaysClosed = 0;
    QCoro::Task<> first = checkout(store.get(), &errors, &replies, &overlaysClosed);
    run(checkout(store.get(), &errors, &replies, &overlaysClosed));
    EXPECT_EQ(overlaysClosed, 1);
    run(std::move(first));
    EXPECT_EQ(overlaysClosed, 2);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(requestsTo(kPayPath), 1);
    EXPECT_FALSE(store->paying);
}

TEST_F(StoreModelTest, PayWithoutAnyContextSendsNothingAndCompletes)
{
    // With no view shown, pay has nothing to show its outcome in. It ends before sending and calls
    // neither callback, and the flag must not stay set.
    setRootViewShown(false);
    int calls = 0;
    run(store->pay([&](std::exception_ptr) { ++calls; }, QStringLiteral("alipay"), {},
        [&](const QJsonObject &) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(requestsTo(kPayPath), 0);
    EXPECT_FALSE(store->paying);
}

TEST_F(StoreModelTest, PayReplyWhoseDataIsNoMapFailsThroughTheTable)
{
    signInAlice();
    // The reply is well-formed JSON, but its data is text. The caller gets the same message as for
    // an unknown reason.
    host->addFault(FakeFault::raw(R"({"data": "nope"})").count(1).onPath(kPayPath));
    QStringList errors;
    run(store->pay([&](std::exception_ptr e) { errors << messageOf(e); }, QStringLiteral("usdt"), {}, {}));
    EXPECT_EQ(errors, QStringList { tr("error_500") });
}

TEST_F(StoreModelTest, AModelGoneDuringALoadLeavesNoInFlightMark)
{
    host->addFault(FakeFault::delay(100).count(1).onPath(kPlansPath));
    // Nothing in the test awaits this load, so the model can be destroyed while the load is still
    // running.
    spawnGuarded(store->loadPlans(QStringLiteral("buy")));
    EXPECT_TRUE(api().inFlight().value(QStringLiteral("plansbuy")));
    // The user model holds a plain pointer to the store, so it is cleared before the store goes.
    users->setStoreModel(nullptr);
    store.reset();
    // The mark sits in the api object, which outlives the store. The load has to clear it even
    // though its model is gone, or the next model's load of this kind would be skipped.
    EXPECT_TRUE(waitUntil([] { return !api().inFlight().value(QStringLiteral("plansbuy")); }, 2000));
    // The next model loads at once.
    makeStore();
    run(store->loadPlans(QStringLiteral("buy")));
    EXPECT_EQ(requestsTo(kPlansPath), 2);
}
