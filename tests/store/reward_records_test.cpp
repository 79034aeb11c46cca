/*
 * Feeds small JSON texts to the reward records and checks how loosely typed values become fields,
 * then does the same for two rules: the withdraw switch and the cost of a plan in points. The
 * record and cost tests work on local values alone. The switch test writes to the shared
 * configuration and has to remove its key when done.
 */
#include "api/config_consts.h"
#include "store/agent_info.h"
#include "store/coupon.h"
#include "store/plan.h"
#include "store/reward_rules.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// A text that does not parse gives an empty object, so a typo in a literal shows up as missing
// fields and not as a parse error.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

TEST(CouponRecord, ReadsTheEdgeCases)
{
    // Types are crossed here: the code is a number and reads as the text "77", while the discount
    // is text and reads as the number 12.5.
    const Coupon full = Coupon::fromJson(obj(R"({"code": 77, "discount_type": "percentage",
        "discount_amount": "12.5", "minimum_order_amount": 30, "currency": "usd",
        "desc": "{\"en\":\"Any\",\"cn\":\"任意\"}", "end_time": "2027-01-31 16:00:00",
        "start_time": "2026-01-01 00:00:00", "send_time": "2026-01-01 00:00:00"})"));
    EXPECT_EQ(full.code, "77");
    EXPECT_DOUBLE_EQ(full.discountAmount, 12.5);
    EXPECT_DOUBLE_EQ(full.minimumOrderAmount, 30);
    EXPECT_EQ(full.currency, std::optional<QString>("usd"));
    EXPECT_TRUE(full.desc.isObject()) << "a description text holding an object is decoded";
    ASSERT_TRUE(full.endTime);
    EXPECT_EQ(full.endTime->toUTC(), QDateTime(QDate(2027, 1, 31), QTime(16, 0), Qt::UTC))
        << "a time without zone is UTC";
    EXPECT_FALSE(full.isUsed());

    // 09:30 at +08:00 is 01:30 UTC. A used_time makes the coupon used. Fields that are missing
    // differ by type: code and discount type become empty text, while currency and end time stay
    // unset.
    const Coupon zoned
        = Coupon::fromJson(obj(R"({"used_time": "2026-11-20T09:30:00+08:00", "discount_amount": "ten"})"));
    ASSERT_TRUE(zoned.usedTime);
    EXPECT_EQ(zoned.usedTime->toUTC(), QDateTime(QDate(2026, 11, 20), QTime(1, 30), Qt::UTC));
    EXPECT_TRUE(zoned.isUsed());
    EXPECT_EQ(zoned.discountAmount, 0) << "an amount that is no number reads 0";
    EXPECT_EQ(zoned.code, "");
    EXPECT_EQ(zoned.discountType, "");
    EXPECT_FALSE(zoned.currency);
    EXPECT_FALSE(zoned.endTime);

    // A time that cannot be read counts as none, and a description that looks like JSON but does
    // not parse stays as its raw text.
    const Coupon badTime = Coupon::fromJson(obj(R"({"code": "A", "end_time": "soon", "desc": "{not json"})"));
    EXPECT_FALSE(badTime.endTime);
    EXPECT_EQ(badTime.desc.toString(), "{not json");
    EXPECT_TRUE(badTime == Coupon::fromJson(obj(R"({"code": "A", "discount_amount": 5})")))
        << "coupons are equal by code";
}

TEST(AgentRecord, EveryFieldIsText)
{
    // Null and missing fields both read as empty text, and the number in activated_at keeps its
    // digits instead of turning into a date.
    const AgentInfo info = AgentInfo::fromJson(obj(R"({"id": 17, "uid": null, "status": "active",
        "usdt_wallet_address": "T9x", "activated_at": 1700000000})"));
    EXPECT_EQ(info.id, "17");
    EXPECT_EQ(info.uid, "");
    EXPECT_EQ(info.email, "");
    EXPECT_EQ(info.activatedAt, "1700000000");
    const AgentInfo mailed = info.copyWith(QStringLiteral("a@b.invalid"));
    EXPECT_EQ(mailed.email, "a@b.invalid");
    EXPECT_EQ(mailed.usdtWalletAddress, "T9x");
    EXPECT_EQ(mailed.copyWith().email, "a@b.invalid") << "without an e-mail it is carried over";
}

TEST(WithdrawalOptionRecord, WholeNumbersOnly)
{
    struct Row
    {
        const char *json;
        const char *id;
        qint64 points;
        qint64 amount;
        std::optional<QString> currency;
    };
    // The amount falls back to rmb when it is missing or not whole: amount 1.5 with rmb 150 gives
    // 150. A whole amount wins, so "20" beats "999". Points have no fallback, and "1.5" gives 0.
    const Row rows[] = {
        { R"({"id": 3, "points": "500", "rmb": "1000"})", "3", 500, 1000, std::nullopt },
        { R"({"points": "10 pts", "amount": "x", "rmb": "y"})", "", 0, 0, std::nullopt },
        { R"({"id": "a", "points": "1.5", "amount": "20", "rmb": "999", "currency": "usdt"})", "a", 0, 20,
            QStringLiteral("usdt") },
        { R"({"id": 1, "points": 700, "amount": 1.5, "rmb": 150})", "1", 700, 150, std::nullopt },
        { R"({"id": 2})", "2", 0, 0, std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        const WithdrawalOption option = WithdrawalOption::fromJson(obj(row.json));
        EXPECT_EQ(option.id, QString::fromLatin1(row.id));
        EXPECT_EQ(option.points, row.points);
        EXPECT_EQ(option.amount, row.amount) << "no division by 100";
        EXPECT_EQ(option.currency, row.currency);
    }
}

TEST(WithdrawSwitch, FollowsTheRemoteValue)
{
    struct Row
    {
        // Unset stands for a key that is removed from the configuration, which leaves the switch
        // on.
        std::optional<QVariant> value;
        bool on;
    };
    // A map, or text that parses as one, is judged by its withdraw entry, and a map without that
    // entry leaves the switch on. Text that starts like a map but does not parse turns it off.
    const Row rows[] = {
        { std::nullopt, true },
        { QVariant(QStringLiteral("on")), true },
        { QVariant(QStringLiteral("1")), true },
        { QVariant(true), true },
        { QVariant(QStringLiteral("{}")), true },
        { QVariant(QStringLiteral(R"({"withdraw": "1"})")), true },
        { QVariant(QStringLiteral(R"({"withdraw": 1})")), true },
        { QVariant(QVariantMap {}), true },
        { QVariant(QStringLiteral(R"({"withdraw": false})")), false },
        { QVariant(QStringLiteral(R"({"withdraw": "no"})")), false },
        { QVariant(QVariantMap { { QStringLiteral("withdraw"), QStringLiteral("off") } }), false },
        { QVariant(QStringLiteral("{ not json")), false },
        { QVariant(QStringLiteral("off")), false },
        { QVariant(QStringLiteral("0")), false },
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(index++);
        if (row.value)
            ConfigConsts::set(QStringLiteral("agent_feature_status"), *row.value);
        else
            ConfigConsts::remove(QStringLiteral("agent_feature_status"));
        EXPECT_EQ(isWithdrawFeatureOn(), row.on);
    }
    // The last row leaves "0" behind, which would keep the switch off for later tests in the same
    // process.
    ConfigConsts::remove(QStringLiteral("agent_feature_status"));
}

TEST(PointsCost, IsThePointsEntryOverTen)
{
    struct Row
    {
        const char *prices;
        qint64 cost;
    };
    // The division drops the remainder: 1999 gives 199, 995 gives 99 and 9 gives 0. Points that
    // are missing or not whole cost 0.
    const Row rows[] = {
        { R"({"points": "1999", "rmb": "100"})", 199 },
        { R"({"points": 995})", 99 },
        { R"({"rmb": "1990"})", 0 },
        { R"({"points": "12.5"})", 0 },
        { R"({"points": "9"})", 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.prices);
        Plan plan;
        plan.prices = obj(row.prices);
        // Set so that a fallback to the plan's own rmb would show up as a cost other than 0.
        plan.rmb = 5000;
        EXPECT_EQ(pointsCostOf(plan), row.cost);
    }
    EXPECT_EQ(pointsCostOf(Plan {}), 0);
}
