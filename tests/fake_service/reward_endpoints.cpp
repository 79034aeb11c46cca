// The rewards endpoints: coupons, store credits and redeem codes, agent
// status, update and application, withdrawal options and withdrawals,
// points redeems and check-ins.
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"
#include "tests/fake_service/reward_store.h"

namespace {

// Parameters may come as JSON values or as text, and this brings them to one form: 12 and "12"
// both give "12". A missing key gives an empty text.
QString param(const FakeRequest &request, const QString &key)
{
    const QJsonValue value = request.params.value(key);
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

// nullopt means the token is unknown, which rewardEndpoint() turns into the "invalid token" reply.
std::optional<QString> uidOf(const FakeRequest &request)
{
    const auto token = FakeAccountStore::instance().tokenByText(param(request, QStringLiteral("token")));
    if (!token)
        return std::nullopt;
    return token->uid;
}

// Legacy commands share one path and differ only in cmd, so the key has to include it: cmd "card"
// gives "/light/dispatch/v2?cmd=card", the same spelling as in its registration. Scripted data and
// delays are looked up under this key.
QString keyOf(const FakeRequest &request)
{
    return request.cmd.isEmpty() ? request.path : QStringLiteral("/light/dispatch/v2?cmd=") + request.cmd;
}

// The scripted data of the path, the token check, then the handler; every
// reply with the path's delay.
FakeHandler rewardEndpoint(std::function<FakeReply(const FakeRequest &, const QString &uid)> handler)
{
    // The handler is captured by value because the returned lambda outlives this call.
    return [handler](const FakeRequest &request) {
        FakeRewards &rewards = FakeRewards::instance();
        const QString key = keyOf(request);
        FakeReply reply;
        // Scripted data wins over the token check and the handler. A request with a bad token gets
        // it too, and no state changes: a scripted check-in reply leaves the counters where they
        // were.
        if (rewards.dataByPath.contains(key))
            reply
                = FakeReply::json(QJsonObject { { QStringLiteral("data"), rewards.dataByPath.value(key) } });
        else if (const std::optional<QString> uid = uidOf(request))
            reply = handler(request, *uid);
        else
            reply = FakeReply::json(QJsonObject { { QStringLiteral("data"),
                QJsonObject { { QStringLiteral("status"), QStringLiteral("fail") },
                    { QStringLiteral("reason"), QStringLiteral("invalid token") } } } });
        // Applied to whichever reply was chosen, with 0 for paths that have no delay set.
        reply.delayMs = rewards.delayByPath.value(key, 0);
        return reply;
    };
}

FakeReply data(const QJsonObject &map)
{
    return FakeReply::json(QJsonObject { { QStringLiteral("data"), map } });
}
// The status is inserted last, so it replaces a "status" already in the map.
FakeReply okData(QJsonObject map = {})
{
    map.insert(QStringLiteral("status"), QStringLiteral("ok"));
    return data(map);
}
// Other fields of the map are kept beside the reason, which checkIn() uses to send its counters
// along with a refusal.
FakeReply failData(const QString &reason, QJsonObject map = {})
{
    map.insert(QStringLiteral("status"), QStringLiteral("fail"));
    map.insert(QStringLiteral("reason"), reason);
    return data(map);
}

// The stored object is itself the data, so its keys sit beside "status", whereas credits() nests
// its value under a key of its own. Both answer alike for each account.
FakeReply coupons(const FakeRequest &, const QString &)
{
    return okData(FakeRewards::instance().coupons);
}

FakeReply credits(const FakeRequest &, const QString &)
{
    return okData({ { QStringLiteral("credits"), FakeRewards::instance().credits } });
}

FakeReply redeem(const FakeRequest &request, const QString &)
{
    const QString code = param(request, QStringLiteral("cardno"));
    // A code without an entry yields an empty reason and is accepted. Nothing is stored on
    // success, so the same code can be redeemed repeatedly.
    const QString reason = FakeRewards::instance().redeemReasons.value(code);
    if (!reason.isEmpty())
        return failData(reason);
    return okData({ { QStringLiteral("cardno"), code } });
}

FakeReply agentStatus(const FakeRequest &, const QString &uid)
{
    FakeRewards &rewards = FakeRewards::instance();
    // The scripted reason comes before the lookup, so it also refuses accounts that have an agent
    // record.
    if (!rewards.agentStatusReason.isEmpty())
        return failData(rewards.agentStatusReason);
    // Having a record is what counts, not the "status" inside it. An account that has just applied
    // is "in_review" and still gets an ok reply with its record.
    if (!rewards.agents.contains(uid))
        return failData(QStringLiteral("not active agent"));
    return okData({ { QStringLiteral("agent"), rewards.agents.value(uid) } });
}

FakeReply withdrawalOptions(const FakeRequest &, const QString &)
{
    return okData({ { QStringLiteral("options"), FakeRewards::instance().options } });
}

FakeReply pointsRedeem(const FakeRequest &request, const QString &)
{
    FakeRewards &rewards = FakeRewards::instance();
    const QString pid = param(request, QStringLiteral("pid"));
    // Reasons are keyed by text. Since param() turns numbers into text, a pid of 3 and one of "3"
    // find the same entry.
    if (const QString reason = rewards.redeemPointReasons.value(pid); !reason.isEmpty())
        return failData(reason);
    // Only this method yields a card. Other values, or none, get a bare ok.
    if (param(request, QStringLiteral("redeem_method")) != QLatin1String("store_credit"))
        return okData();
    // Built from the pid alone, so pid 3 gives "GC-3-7788" each time. The number has to be the
    // same in "cardno" and in the card object.
    const QString number = QStringLiteral("GC-%1-7788").arg(pid);
    return okData({ { QStringLiteral("cardno"), number },
        { QStringLiteral("card"),
            QJsonObject { { QStringLiteral("number"), number },
                { QStringLiteral("state"), QStringLiteral("enable") },
                { QStringLiteral("expiration_date"), QStringLiteral("2027-06-30 00:00:00") } } } });
}

// The outcome depends only on the scripted reason; the request's parameters aren't read and no
// balance changes.
FakeReply withdraw(const FakeRequest &, const QString &)
{
    const QString reason = FakeRewards::instance().withdrawReason;
    return reason.isEmpty() ? okData() : failData(reason);
}

FakeReply agentUpdate(const FakeRequest &request, const QString &uid)
{
    FakeRewards &rewards = FakeRewards::instance();
    if (!rewards.agentUpdateReason.isEmpty())
        return failData(rewards.agentUpdateReason);
    // Starting from the stored record keeps fields this request doesn't touch, such as "id" and
    // "status". An account without a record gets a new one holding just the three fields below,
    // and agentStatus() then finds it.
    QJsonObject agent = rewards.agents.value(uid);
    agent.insert(QStringLiteral("uid"), uid);
    // A parameter missing from the request is stored as an empty text, replacing the earlier
    // value.
    agent.insert(QStringLiteral("email"), param(request, QStringLiteral("email")));
    agent.insert(
        QStringLiteral("usdt_wallet_address"), param(request, QStringLiteral("usdt_wallet_address")));
    rewards.agents.insert(uid, agent);
    return okData({ { QStringLiteral("agent"), agent } });
}

FakeReply agentApply(const FakeRequest &, const QString &uid)
{
    FakeRewards &rewards = FakeRewards::instance();
    if (!rewards.agentApplyReason.isEmpty())
        return failData(rewards.agentApplyReason);
    // The id uses the number of records before the insert: 500 for the first agent, 501 when one
    // already exists. Applying again replaces the account's record, and its status returns to
    // "in_review".
    QJsonObject agent { { QStringLiteral("id"), 500 + rewards.agents.size() }, { QStringLiteral("uid"), uid },
        { QStringLiteral("status"), QStringLiteral("in_review") } };
    rewards.agents.insert(uid, agent);
    return okData({ { QStringLiteral("agent"), agent } });
}

FakeReply checkIn(const FakeRequest &request, const QString &uid)
{
    FakeRewards &rewards = FakeRewards::instance();
    // A reference into the store, so the increments below last until the next request. Looking up
    // a new uid creates an entry with default values.
    FakeRewards::CheckIns &state = rewards.checkIns[uid];
    // Switches the three counters between 3 and "3"; the refetch time is sent as stored either
    // way.
    const auto count
        = [&rewards](int n) { return rewards.countsAsText ? QJsonValue(QString::number(n)) : QJsonValue(n); };
    // Reads the state at the moment of the call. The last reply therefore shows the raised counts,
    // while refusals show them unchanged.
    const auto counters = [&] {
        return QJsonObject { { QStringLiteral("current_user_checkin_count"), count(state.user) },
            { QStringLiteral("current_device_checkin_count"), count(state.device) },
            { QStringLiteral("total_checkin_limit"), count(state.limit) },
            { QStringLiteral("status_refetch_time"), rewards.refetchTime } };
    };
    // The flag counts as set when it is the boolean true or the text "true"; a number 1 or the
    // text "1" does not set it. A set flag makes this a pure query that returns the counters even
    // to an account without access or at its limit.
    const QJsonValue skip = request.params.value(QStringLiteral("skip_checkin"));
    if (skip.toBool() || skip.toString() == QLatin1String("true"))
        return okData(counters());
    // Checked before the limit, so an account with neither access nor check-ins left hears "not
    // access".
    if (!state.access)
        return failData(QStringLiteral("not access"), counters());
    // Only the user count is held against the limit; the device count is just reported. With a
    // limit of 5, a user at 4 goes to 5 and the next call is refused. A limit of 0 refuses at
    // once.
    if (state.user >= state.limit) {
        QJsonObject map = counters();
        map.insert(QStringLiteral("error_key"), state.errorKey);
        map.insert(QStringLiteral("next_available_checkin_time"), state.nextTime);
        return failData(QStringLiteral("already checkin"), map);
    }
    // Both counters rise together, and only on this path.
    ++state.user;
    ++state.device;
    return okData(counters());
}

// Wrapping a handler doesn't touch the reward store; that happens when a request arrives, so these
// objects don't depend on the store being set up first.
const FakeEndpointRegistration couponsEndpoint(
    QStringLiteral("/api/v3/user/coupon/get"), rewardEndpoint(coupons));
const FakeEndpointRegistration creditsEndpoint(
    QStringLiteral("/api/v3/store_credit/get"), rewardEndpoint(credits));
const FakeEndpointRegistration redeemEndpoint(
    QStringLiteral("/api/v3/store_credit/redeem"), rewardEndpoint(redeem));
// Shares its handler with the newer path but has its own key, so data or a delay scripted for one
// leaves the other as it was.
const FakeEndpointRegistration legacyRedeem(
    QStringLiteral("/light/dispatch/v2?cmd=card"), rewardEndpoint(redeem));
const FakeEndpointRegistration agentStatusEndpoint(
    QStringLiteral("/api/v3/user/agent/status"), rewardEndpoint(agentStatus));
const FakeEndpointRegistration optionsEndpoint(
    QStringLiteral("/api/v3/user/usdt/withdrawal-options"), rewardEndpoint(withdrawalOptions));
const FakeEndpointRegistration pointsEndpoint(
    QStringLiteral("/api/v3/points/redeem"), rewardEndpoint(pointsRedeem));
const FakeEndpointRegistration legacyPoints(
    QStringLiteral("/light/dispatch/v2?cmd=exchange"), rewardEndpoint(pointsRedeem));
const FakeEndpointRegistration withdrawEndpoint(
    QStringLiteral("/api/v3/user/usdt/withdraw"), rewardEndpoint(withdraw));
const FakeEndpointRegistration updateEndpoint(
    QStringLiteral("/api/v3/user/agent/update"), rewardEndpoint(agentUpdate));
const FakeEndpointRegistration applyEndpoint(
    QStringLiteral("/api/v3/user/agent/apply"), rewardEndpoint(agentApply));
const FakeEndpointRegistration checkInEndpoint(
    QStringLiteral("/api/v3/user/checkin"), rewardEndpoint(checkIn));
const FakeEndpointRegistration legacyCheckIn(
    QStringLiteral("/light/dispatch/v2?cmd=checkin"), rewardEndpoint(checkIn));

// ./run: the demo account is an active agent with two check-ins to go.
const FakeServiceSetupRegistration kDemoRewards([](FakeService &) {
    // Both inserts use the same uid because agentStatus() and checkIn() look records up by the uid
    // behind the token. They go into the shared instance, so a later reset() drops them.
    FakeRewards &rewards = FakeRewards::instance();
    rewards.agents.insert(QStringLiteral("10001"),
        QJsonObject { { QStringLiteral("id"), 77 }, { QStringLiteral("uid"), QStringLiteral("10001") },
            { QStringLiteral("email"), QStringLiteral("demo@korvinet.invalid") },
            { QStringLiteral("usdt_wallet_address"), QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE") },
            { QStringLiteral("status"), QStringLiteral("active") },
            { QStringLiteral("activated_at"), QStringLiteral("2026-03-01 10:00:00") } });
    rewards.checkIns.insert(QStringLiteral("10001"), FakeRewards::CheckIns { 3, 3, 5 });
});

} // namespace

FakeRewards &FakeRewards::instance()
{
    static FakeRewards rewards;
    return rewards;
}

void FakeRewards::reset()
{
    // Assigns in place, so references from instance() stay valid, but references to entries inside
    // its containers do not.
    instance() = FakeRewards();
}

QJsonObject FakeRewards::demoCoupons()
{
    // The amount is a QJsonValue so that texts and numbers pass unchanged: "12.5" for one coupon,
    // 10 for the next.
    const auto coupon = [](const char *code, const char *type, QJsonValue amount) {
        return QJsonObject { { QStringLiteral("code"), QLatin1String(code) },
            { QStringLiteral("discount_type"), QLatin1String(type) },
            { QStringLiteral("discount_amount"), amount },
            { QStringLiteral("start_time"), QStringLiteral("2026-01-01 00:00:00") },
            { QStringLiteral("send_time"), QStringLiteral("2026-01-01 00:00:00") } };
    };
    QJsonObject percent = coupon("SAVE12", "percentage", QStringLiteral("12.5"));
    // The description is a JSON object written out as a text, so a reader has to parse it a second
    // time. The "BONUS36H" coupon has a plain sentence under the same key.
    percent.insert(QStringLiteral("desc"), QStringLiteral(R"({"en":"Any plan","cn":"任意套餐"})"));
    percent.insert(QStringLiteral("end_time"), QStringLiteral("2027-01-31 16:00:00"));
    percent.insert(QStringLiteral("currency"), QStringLiteral("rmb"));
    QJsonObject fixed = coupon("TENOFF", "fixed", 10);
    fixed.insert(QStringLiteral("minimum_order_amount"), QStringLiteral("50"));
    // Carries its own offset, unlike the coupon above: midnight at +08:00 is 16:00 UTC on
    // 2027-01-31.
    fixed.insert(QStringLiteral("end_time"), QStringLiteral("2027-02-01T00:00:00+08:00"));
    QJsonObject days = coupon("BONUS36H", "extra_days", 2160);
    days.insert(QStringLiteral("desc"), QStringLiteral("Extra time on your next plan"));
    // Being spent shows in two ways that must agree: the "used_time" field and the place in
    // "used_coupons".
    QJsonObject used = coupon("FREEMONTH", "percentage", 100);
    used.insert(QStringLiteral("used_time"), QStringLiteral("2026-11-20 09:30:00"));
    return { { QStringLiteral("unused_coupons"), QJsonArray { percent, fixed, days } },
        { QStringLiteral("used_coupons"), QJsonArray { used } } };
}

QJsonArray FakeRewards::demoCredits()
{
    const auto credit = [](const char *number, const char *state) {
        return QJsonObject { { QStringLiteral("number"), QLatin1String(number) },
            { QStringLiteral("state"), QLatin1String(state) },
            { QStringLiteral("plan_name"),
                QJsonObject { { QStringLiteral("en"), QStringLiteral("Monthly") },
                    { QStringLiteral("cn"), QStringLiteral("月付") } } },
            { QStringLiteral("expiration_date"), QStringLiteral("2027-03-01 00:00:00") } };
    };
    // Only the used credit has a redeem time; for the others the key is absent rather than empty.
    QJsonObject used = credit("GC-1002-USED", "used");
    used.insert(QStringLiteral("redeem_time"), QStringLiteral("2026-10-02 12:00:00"));
    // Sorted neither by number nor by state: the used one leads and the two enabled ones stand
    // apart, so a list that needs an order has to make it.
    return { used, credit("GC-1001-AB12", "enable"), credit("GC-1003-OLD", "expired"),
        credit("GC-1004-CD34", "enable") };
}

QJsonArray FakeRewards::demoOptions()
{
    // The first option has numbers for id, points and amount, the second has texts, so both forms
    // occur in one list.
    return { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("points"), 500 },
                 { QStringLiteral("amount"), 5 }, { QStringLiteral("currency"), QStringLiteral("usdt") } },
        QJsonObject { { QStringLiteral("id"), QStringLiteral("2") },
            { QStringLiteral("points"), QStringLiteral("1000") },
            { QStringLiteral("amount"), QStringLiteral("11") },
            { QStringLiteral("currency"), QStringLiteral("usdt") } } };
}
