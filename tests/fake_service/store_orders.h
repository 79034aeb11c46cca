#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// How the order query of one order answers.
enum class FakeOrderScript {
    PaidAfter, // "paying" for `queries` queries, then "enable"
    EnableCapital, // "Enable", as some servers write it
    Timeout,
    Disable,
    Never, // "paying" for ever
    Failing, // a failed status every time
    NoOrder, // "ok" without an "access" entry
};

struct FakeOrder
{
    QString oid;
    FakeOrderScript script = FakeOrderScript::Never;
    int paidAfter = 0;
    int delayMs = 0; // slow: each reply this much later
    int queries = 0; // answered so far
    QString uid; // who ordered
    QString pid; // the plan ordered
};

// What a coupon code does at the coupon check: a refusal reason, or the
// cents or percentage off and the minutes added.
struct FakeCoupon
{
    qint64 percentOff = 0;
    qint64 centsOff = 0;
    qint64 extraMinutes = 0;
    bool finalPrice = true; // the reply carries "final_prices"
    bool zeroPrice = false; // ... and it is 0
    bool okButInvalid = false; // status "ok" with "invalid_coupons"
    int delayMs = 0;
    QString reason;
    qint64 minimumAmount = 0; // "minimum_order_amount" of the refusal, in currency units
};

// How the upgrade trade-in answers: a fixed amount, a price worked out for
// the plan and devices asked for, no "discount" at all, or a refusal.
enum class FakeDiscountScript { Fixed, Dynamic, PriceOnly, NoDiscount, Refuse };

// How the plan switch answers: the switched user, one whose plan ran out,
// a refusal with status "fail", or a user reply without its device token.
enum class FakeSwitchScript { Switch, NotTime, Fail, NoToken };

// How the upgrade cancel answers.
enum class FakeCancelScript { Confirm, Refuse, InvalidToken };

// The catalogue, the orders the pay requests made and their scripted
// states, shared by the store endpoints and the order query. Tests reset it.
class FakeStore
{
public:
    static FakeStore &instance();
    static void reset();

    // Plans as the server lists them (numbers as texts and as numbers,
    // per-language names).
    static QJsonArray defaultCatalogue();
    QJsonArray catalogue = defaultCatalogue();
    // Given: the plans request answers exactly this "data".
    std::optional<QJsonObject> plansData;

    // Pay replies: a refusal reason per pid; else an order in the mode of
    // the method ("usdt": amount and address; "qrcode" mode for methods in
    // qrMethods; else a pay link to this host's pay page).
    QHash<QString, QString> payReasonByPid;
    QStringList qrMethods { QStringLiteral("wechat") };
    std::optional<QString> expire = QStringLiteral("30");
    // The script every new order gets.
    FakeOrder nextOrder;
    int orderCount = 0;
    QHash<QString, FakeOrder> orders;

    FakeCancelScript cancel = FakeCancelScript::Confirm;

    FakeDiscountScript discount = FakeDiscountScript::Fixed;
    FakeSwitchScript planSwitch = FakeSwitchScript::Switch;
    qint64 tradeInCents = 1500;

    static QHash<QString, FakeCoupon> defaultCoupons();
    QHash<QString, FakeCoupon> coupons = defaultCoupons();

    FakeOrder &script(const QString &oid, FakeOrderScript script, int paidAfter = 0, int delayMs = 0);
};
