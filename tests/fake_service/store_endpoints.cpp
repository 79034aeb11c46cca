// The store endpoints: plans, pay (v3 and legacy), the upgrade cancel, and
// the loopback pay page that ./run opens in the browser.
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"
#include "tests/fake_service/store_orders.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {
// A text value is returned as it is; other values go through QVariant, so the number 102 becomes
// "102". A missing key gives an empty string, so callers can't tell it from an empty value.
QString param(const FakeRequest &request, const QString &key)
{
    const QJsonValue value = request.params.value(key);
    if (value.isString())
        return value.toString();
    return value.toVariant().toString();
}

// Handlers that go on to use the token's account call this first, since the lookup returns an
// optional that is empty for an unknown token.
bool knownToken(const FakeRequest &request)
{
    return FakeAccountStore::instance().tokenByText(param(request, QStringLiteral("token"))).has_value();
}

FakeReply plans(const FakeRequest &request)
{
    FakeStore &store = FakeStore::instance();
    // A scripted answer wins outright: it is sent before the method filter below is reached.
    if (store.plansData)
        return FakeReply::json(*store.plansData);
    const QString kind = param(request, QStringLiteral("method"));
    QJsonArray prices;
    for (const QJsonValue &entry : store.catalogue) {
        const bool point
            = entry.toObject().value(QStringLiteral("method")).toString() == QLatin1String("point");
        // Without a method all plans are listed. Otherwise both sides must agree on being "point":
        // with the default catalogue "point" lists only pid 301, while "wechat" lists 101, 102 and
        // 201.
        if (kind.isEmpty() || (kind == QLatin1String("point")) == point)
            prices.append(entry);
    }
    return FakeReply::ok({ { QStringLiteral("prices"), prices } });
}

FakeReply pay(const FakeRequest &request)
{
    FakeStore &store = FakeStore::instance();
    // This check must stay ahead of the order code, which dereferences the token lookup to get the
    // uid without testing it again.
    if (!knownToken(request))
        return FakeReply::fail(QStringLiteral("invalid token"));
    const QString pid = param(request, QStringLiteral("pid"));
    // A scripted refusal returns before an order exists, so neither orderCount nor orders changes.
    if (store.payReasonByPid.contains(pid))
        return FakeReply::fail(store.payReasonByPid.value(pid));
    const QString method = param(request, QStringLiteral("method"));
    // The copy carries over script, paidAfter and delayMs from the template. The oid, query count,
    // uid and pid are set per order below, so values given for them in nextOrder are lost.
    FakeOrder order = store.nextOrder;
    // The counter is raised before it is added, so the first order after a reset is "ord-9001" and
    // the second "ord-9002".
    order.oid = QStringLiteral("ord-%1").arg(9000 + ++store.orderCount);
    order.queries = 0;
    order.uid = FakeAccountStore::instance().tokenByText(param(request, QStringLiteral("token")))->uid;
    order.pid = pid;
    // The hash keeps its own copy; a later change to the local order would not reach the store.
    store.orders.insert(order.oid, order);
    QJsonObject reply { { QStringLiteral("oid"), order.oid }, { QStringLiteral("method"), method } };
    // With expire unset the key is left out of the reply altogether, rather than sent empty.
    if (store.expire)
        reply.insert(QStringLiteral("expire"), *store.expire);
    // Here "payurl" carries an address to pay to and not a web link, and no "mode" is sent.
    if (method == QLatin1String("usdt")) {
        reply.insert(QStringLiteral("amount"), QStringLiteral("12500000"));
        reply.insert(QStringLiteral("payurl"), QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"));
    } else {
        // The port comes from the request, so the link leads back to the service instance that
        // took the order. The oid in it is how the pay page finds the order again.
        const QString link
            = QStringLiteral("http://127.0.0.1:%1/fake/pay?oid=%2").arg(request.port).arg(order.oid);
        reply.insert(QStringLiteral("payurl"), link);
        reply.insert(QStringLiteral("amount"), QStringLiteral("1990"));
        // A QR method keeps the same link and amount; the extra "mode" is the only difference. By
        // default this holds for "wechat".
        if (store.qrMethods.contains(method))
            reply.insert(QStringLiteral("mode"), QStringLiteral("qrcode"));
    }
    return FakeReply::ok(reply);
}

// The reply depends on the cancel script alone: neither the token nor any other parameter is read,
// so InvalidToken can be played with a valid token.
FakeReply cancelUpgrade(const FakeRequest &request)
{
    switch (FakeStore::instance().cancel) {
    case FakeCancelScript::Confirm:
        return FakeReply::ok();
    case FakeCancelScript::Refuse:
        return FakeReply::fail(QStringLiteral("upgrade already paid"));
    case FakeCancelScript::InvalidToken:
        return FakeReply::fail(QStringLiteral("invalid token"));
    }
    return FakeReply::ok();
}

// The browser side of a pay link: a page with "Pay" and "Fail".
FakeReply payPage(const FakeRequest &request)
{
    // The oid comes from the query and lands in both the heading and a quoted attribute, so markup
    // characters in it have to be escaped before it is inserted.
    const QString oid = param(request, QStringLiteral("oid")).toHtmlEscaped();
    // One arg() call fills both places marked %1. The form sends the oid back in a hidden field,
    // and the button pressed supplies "result", which payDone reads.
    const QByteArray html = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Fake payment</title></head>"
        "<body style=\"font-family:sans-serif;text-align:center;margin-top:60px\">"
        "<h1>Order %1</h1><p>This loopback page stands in for the payment provider.</p>"
        "<form action=\"/fake/pay/done\" method=\"get\"><input type=\"hidden\" name=\"oid\" value=\"%1\">"
        "<button name=\"result\" value=\"paid\">Pay</button> "
        "<button name=\"result\" value=\"fail\">Fail</button></form></body></html>")
                                .arg(oid)
                                .toUtf8();
    return FakeReply::text(html, 200, "text/html; charset=utf-8");
}

// Declared ahead because grantOrder uses both before their definitions further down.
std::optional<QJsonObject> planByPid(const QString &pid);
qint64 wholeOf(const QJsonValue &value);

// A paid order becomes the buyer's plan: listed under their plans, and
// current when they had none that still runs.
void grantOrder(const FakeOrder &order)
{
    FakeAccount *account = FakeAccountStore::instance().account(order.uid);
    const std::optional<QJsonObject> plan = planByPid(order.pid);
    // An order whose buyer or plan can't be found changes nothing; the page shown by payDone is
    // the same either way.
    if (!account || !plan)
        return;
    // Reloading the done page runs this again for the same order. The oid already listed stops a
    // second entry and a fresh end date.
    for (const QJsonValue &entry : account->accesses)
        if (entry.toObject().value(QStringLiteral("oid")).toString() == order.oid)
            return;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Plan times are minutes, addSecs takes seconds: pid 101 has "44640", which is 31 days.
    const qint64 minutes = wholeOf(plan->value(QStringLiteral("time")));
    const QString end = now.addSecs(minutes * 60).toString(format);
    // Only a JSON number counts here; a plan without "flow", such as pid 301, gets 0.
    const double flow = plan->value(QStringLiteral("flow")).toDouble();
    const QString type = plan->value(QStringLiteral("type")).toString();
    // The price is JSON text held inside a string, so it needs a second parse. Text that doesn't
    // parse gives an empty object, and each amount read from it is then 0.
    const QJsonObject prices
        = QJsonDocument::fromJson(plan->value(QStringLiteral("price")).toString().toUtf8()).object();
    // The entry is added whether or not the plan becomes the current one. "payamount" is again
    // JSON inside a string, with the amount as a number: pid 101 gives {"rmb":1990} although the
    // catalogue writes "1990".
    account->accesses.append(QJsonObject { { QStringLiteral("oid"), order.oid },
        { QStringLiteral("state"), QStringLiteral("enable") }, { QStringLiteral("pid"), order.pid },
        { QStringLiteral("app"), QStringLiteral("korvinet") }, { QStringLiteral("type"), type },
        { QStringLiteral("name"), plan->value(QStringLiteral("name")) },
        { QStringLiteral("paytime"), now.toString(format) }, { QStringLiteral("end"), end },
        { QStringLiteral("payamount"),
            QString::fromUtf8(QJsonDocument(
                QJsonObject { { QStringLiteral("rmb"), wholeOf(prices.value(QStringLiteral("rmb"))) } })
                                  .toJson(QJsonDocument::Compact)) },
        { QStringLiteral("flow"), flow }, { QStringLiteral("link"), plan->value(QStringLiteral("link")) } });
    const QDateTime currentEnd = QDateTime::fromString(account->end, format);
    // An account without an oid has no current plan, and one whose traffic is used up counts as
    // ended unless flowInfinite is set.
    const bool runs = !account->oid.isEmpty() && currentEnd.isValid() && currentEnd > now
        && (account->flowInfinite || account->flow > 0);
    if (!runs) {
        account->oid = order.oid;
        account->type = type;
        account->end = end;
        // A negative flow means unlimited. It is kept as a flag with the amount set to 0, so the
        // VIP plan's -1 never ends up as a traffic balance.
        account->flowInfinite = flow < 0;
        account->flow = flow < 0 ? 0 : flow;
    }
}

FakeReply payDone(const FakeRequest &request)
{
    const QString oid = param(request, QStringLiteral("oid"));
    // Anything but "paid", a missing result included, counts as a failed payment.
    const bool paid = param(request, QStringLiteral("result")) == QLatin1String("paid");
    FakeStore &store = FakeStore::instance();
    // For an unknown oid this is a default order with empty uid and pid, and script() below then
    // creates an entry under that oid.
    const FakeOrder made = store.orders.value(oid);
    // paidAfter is left at its default of 0, so a paid order has no "paying" queries still to go
    // through. The reference points into the orders hash; it stays usable here because grantOrder
    // changes accounts, not orders.
    FakeOrder &order = store.script(oid, paid ? FakeOrderScript::PaidAfter : FakeOrderScript::Disable);
    order.uid = made.uid;
    order.pid = made.pid;
    if (paid)
        grantOrder(order);
    const QByteArray html = QStringLiteral("<!doctype html><html><body style=\"font-family:sans-serif;"
                                           "text-align:center;margin-top:60px\"><h1>%1</h1>"
                                           "<p>You can go back to the app.</p></body></html>")
                                .arg(paid ? QStringLiteral("Paid") : QStringLiteral("Payment failed"))
                                .toUtf8();
    return FakeReply::text(html, 200, "text/html; charset=utf-8");
}

// Pids are compared as text because the catalogue holds both "101" and the number 102. The first
// match wins, and no match gives nullopt.
std::optional<QJsonObject> planByPid(const QString &pid)
{
    for (const QJsonValue &entry : FakeStore::instance().catalogue) {
        const QJsonObject plan = entry.toObject();
        if (plan.value(QStringLiteral("pid")).toVariant().toString() == pid)
            return plan;
    }
    return std::nullopt;
}

// Reads amounts, minutes and device counts that may be text or number: "1990" and 4990 both work.
// Blanks around text are dropped, text that isn't a whole number gives 0, a fractional number
// loses its fraction, and a missing value gives 0.
qint64 wholeOf(const QJsonValue &value)
{
    return value.isString() ? value.toString().trimmed().toLongLong() : qint64(value.toDouble());
}

// What one code does: cents off (or a percentage), minutes added, and the
// way the reply is made when it is not the plain one.
FakeReply validateCoupons(const FakeRequest &request)
{
    FakeStore &store = FakeStore::instance();
    if (!knownToken(request))
        return FakeReply::fail(QStringLiteral("invalid token"));
    const QJsonArray codes = request.params.value(QStringLiteral("coupons")).toArray();
    // The codes may come as an array or as a single text. Of an array only the first code is
    // looked at.
    const QString code
        = codes.isEmpty() ? param(request, QStringLiteral("coupons")) : codes.first().toString();
    // The lookup is exact, so "pct10" does not match "PCT10".
    const auto found = store.coupons.constFind(code);
    if (found == store.coupons.constEnd())
        return FakeReply::fail(QStringLiteral("invalid coupon"));
    const FakeCoupon &coupon = *found;
    // A reason marks the coupon as a refusal. It is answered before the plan is looked up, so
    // these codes refuse in the same way whatever pid is sent.
    if (!coupon.reason.isEmpty()) {
        QJsonObject reply { { QStringLiteral("status"), QStringLiteral("fail") },
            { QStringLiteral("reason"), coupon.reason } };
        QJsonObject entry { { QStringLiteral("code"), code } };
        if (coupon.minimumAmount > 0)
            entry.insert(QStringLiteral("minimum_order_amount"),
                QJsonObject { { QStringLiteral("rmb"), coupon.minimumAmount } });
        // Only this reason names the coupon in the reply. MINBARE sends the code alone, MIN100
        // adds a minimum of 100; for other reasons the entry is dropped.
        if (coupon.reason == QLatin1String("below minimum order amount"))
            reply.insert(QStringLiteral("invalid_coupons"), QJsonArray { entry });
        FakeReply out = FakeReply::json(reply);
        out.delayMs = coupon.delayMs;
        return out;
    }
    const std::optional<QJsonObject> plan = planByPid(param(request, QStringLiteral("pid")));
    if (!plan)
        return FakeReply::fail(QStringLiteral("not found pid"));
    const QJsonObject prices
        = QJsonDocument::fromJson(plan->value(QStringLiteral("price")).toString().toUtf8()).object();
    // At least 1, because the price is divided by it below.
    const qint64 link = qMax<qint64>(1, wholeOf(plan->value(QStringLiteral("link"))));
    // In this request "link" counts devices on top of those the plan includes, and a missing value
    // adds none.
    const qint64 extra = param(request, QStringLiteral("link")).toLongLong();
    // The price grows with the device count, multiplying first so that the whole-number division
    // loses as little as possible. Pid 101 costs 1990 for 2 devices, so one more gives 1990 * 3 /
    // 2 = 2985.
    const qint64 base = wholeOf(prices.value(QStringLiteral("rmb"))) * (link + extra) / link;
    // A percentage takes precedence over cents. On 1990, PCT10 takes off 199 and SAVE12 takes off
    // 238, the fraction being cut. A fixed amount is capped at the base, so it can't push the
    // price below 0.
    const qint64 off = coupon.percentOff > 0 ? base * coupon.percentOff / 100 : qMin(base, coupon.centsOff);
    // The added minutes count on top of the plan's own: DAYS7 on pid 101 gives 44640 + 10080 =
    // 54720.
    QJsonObject reply { { QStringLiteral("extra_time"), coupon.extraMinutes },
        { QStringLiteral("final_time"), wholeOf(plan->value(QStringLiteral("time"))) + coupon.extraMinutes },
        { QStringLiteral("discount_amounts"), QJsonObject { { QStringLiteral("rmb"), off } } } };
    // Without finalPrice the reply has the discount but no resulting price, which is what NOFINAL
    // is for. zeroPrice sends 0 without regard to the computed discount.
    if (coupon.finalPrice)
        reply.insert(QStringLiteral("final_prices"),
            QJsonObject { { QStringLiteral("rmb"), coupon.zeroPrice ? 0 : base - off } });
    // The status stays "ok" and the discount is still sent, yet the code is also listed as
    // invalid, so a client that checks only the status would accept it.
    if (coupon.okButInvalid)
        reply.insert(QStringLiteral("invalid_coupons"),
            QJsonArray { QJsonObject { { QStringLiteral("code"), code } } });
    FakeReply out = FakeReply::ok(reply);
    out.delayMs = coupon.delayMs;
    return out;
}

FakeReply upgradeDiscount(const FakeRequest &request)
{
    FakeStore &store = FakeStore::instance();
    if (!knownToken(request))
        return FakeReply::fail(QStringLiteral("invalid token"));
    const QJsonObject tradeIn { { QStringLiteral("rmb"), store.tradeInCents } };
    switch (store.discount) {
    case FakeDiscountScript::Refuse:
        return FakeReply::fail(QStringLiteral("order not upgradeable"));
    case FakeDiscountScript::NoDiscount:
        return FakeReply::ok();
    // The three discount replies differ in "dynamic": the text "0" here, "true" for Dynamic, and
    // no such key for PriceOnly, which otherwise matches Dynamic.
    case FakeDiscountScript::Fixed:
        return FakeReply::ok(
            { { QStringLiteral("discount"), tradeIn }, { QStringLiteral("dynamic"), QStringLiteral("0") } });
    case FakeDiscountScript::Dynamic:
    case FakeDiscountScript::PriceOnly: {
        const std::optional<QJsonObject> plan = planByPid(param(request, QStringLiteral("pid")));
        // Stays 0 when the pid is unknown; the reply is still "ok".
        qint64 price = 0;
        if (plan) {
            const QJsonObject prices
                = QJsonDocument::fromJson(plan->value(QStringLiteral("price")).toString().toUtf8()).object();
            const qint64 link = qMax<qint64>(1, wholeOf(plan->value(QStringLiteral("link"))));
            // Here "link" is the total number of devices, unlike in the coupon check, and is
            // raised to what the plan includes if smaller.
            const qint64 devices = qMax<qint64>(link, param(request, QStringLiteral("link")).toLongLong());
            // The trade-in comes off after scaling. For pid 101, 3 devices and the default
            // trade-in: 1990 * 3 / 2 - 1500 = 1485.
            price = wholeOf(prices.value(QStringLiteral("rmb"))) * devices / link - store.tradeInCents;
        }
        QJsonObject reply { { QStringLiteral("discount"), tradeIn },
            { QStringLiteral("price"), QJsonObject { { QStringLiteral("rmb"), price } } } };
        if (store.discount == FakeDiscountScript::Dynamic)
            reply.insert(QStringLiteral("dynamic"), QStringLiteral("true"));
        return FakeReply::ok(reply);
    }
    }
    // Reached only if the script holds a value outside the enumerators; each case above returns.
    return FakeReply::ok();
}

// The v3 and the legacy path of each pair share one handler, so a change to a handler's reply
// shows on both.
const FakeEndpointRegistration v3Discount(QStringLiteral("/api/v3/pay/discount"), upgradeDiscount);
const FakeEndpointRegistration legacyDiscount(QStringLiteral("/api/app/upgrade/discount"), upgradeDiscount);
const FakeEndpointRegistration v3Coupons(QStringLiteral("/api/v3/coupons/validate"), validateCoupons);
const FakeEndpointRegistration legacyCoupons(QStringLiteral("/api/v2/coupons/validate"), validateCoupons);
const FakeEndpointRegistration v3Plans(QStringLiteral("/api/v3/plan/get"), plans);
const FakeEndpointRegistration legacyPlans(QStringLiteral("/light/dispatch/v2?cmd=price"), plans);
const FakeEndpointRegistration v3Pay(QStringLiteral("/api/v3/pay"), pay);
const FakeEndpointRegistration legacyPay(QStringLiteral("/light/spy/pay/v2"), pay);
const FakeEndpointRegistration v3Cancel(QStringLiteral("/api/v3/pay/cancel"), cancelUpgrade);
const FakeEndpointRegistration legacyCancel(QStringLiteral("/api/app/upgrade/cancel"), cancelUpgrade);
const FakeEndpointRegistration payPageEndpoint(
    QStringLiteral("/fake/pay"), payPage, FakeEndpointOptions { false });
const FakeEndpointRegistration payDoneEndpoint(
    QStringLiteral("/fake/pay/done"), payDone, FakeEndpointOptions { false });
} // namespace

// Built on first use, with the catalogue, coupons and scripts taken from the member initializers
// in the header.
FakeStore &FakeStore::instance()
{
    static FakeStore store;
    return store;
}

// Assigns a fresh store into the same object: a reference to the store itself stays valid, but
// references to single orders or coupons taken earlier do not. Numbering starts over at
// "ord-9001".
void FakeStore::reset()
{
    instance() = FakeStore();
}

FakeOrder &FakeStore::script(const QString &oid, FakeOrderScript script, int paidAfter, int delayMs)
{
    // operator[] creates the order if the oid is new, so a test can script one that no pay request
    // made. For an existing order uid and pid are left alone.
    FakeOrder &order = orders[oid];
    order.oid = oid;
    order.script = script;
    order.paidAfter = paidAfter;
    order.delayMs = delayMs;
    // Counting starts over, so paidAfter is measured from this call and not from when the order
    // was made.
    order.queries = 0;
    // The reference is into the hash, so use it before another order is added.
    return order;
}

QHash<QString, FakeCoupon> FakeStore::defaultCoupons()
{
    QHash<QString, FakeCoupon> coupons;
    // Fields not named keep the defaults of FakeCoupon: no refusal, no delay, and a final price in
    // the reply.
    coupons.insert(QStringLiteral("PCT10"), FakeCoupon { .percentOff = 10 });
    coupons.insert(QStringLiteral("WELCOME20"), FakeCoupon { .percentOff = 20 });
    coupons.insert(QStringLiteral("FIX5"), FakeCoupon { .centsOff = 500 });
    coupons.insert(QStringLiteral("DAYS7"), FakeCoupon { .extraMinutes = 10080 });
    // Both effects apply at once: on pid 101 the price drops from 1990 to 1490 and the time rises
    // to 54720 minutes.
    coupons.insert(QStringLiteral("BOTH"), FakeCoupon { .centsOff = 500, .extraMinutes = 10080 });
    coupons.insert(QStringLiteral("NOFINAL"), FakeCoupon { .centsOff = 500, .finalPrice = false });
    coupons.insert(QStringLiteral("FREE"), FakeCoupon { .percentOff = 100, .zeroPrice = true });
    coupons.insert(QStringLiteral("OKBUTNOT"), FakeCoupon { .centsOff = 500, .okButInvalid = true });
    coupons.insert(QStringLiteral("SLOW"), FakeCoupon { .percentOff = 10, .delayMs = 1500 });
    // The codes the coupon centre hands out (FakeRewards::demoCoupons) pass the check too.
    coupons.insert(QStringLiteral("SAVE12"), FakeCoupon { .percentOff = 12 });
    coupons.insert(QStringLiteral("TENOFF"), FakeCoupon { .centsOff = 1000 });
    // 2160 minutes are the 36 hours of the code's name.
    coupons.insert(QStringLiteral("BONUS36H"), FakeCoupon { .extraMinutes = 2160 });
    // Refusals need only a reason. The text is sent as it stands, and validateCoupons compares the
    // minimum-amount one word for word, so changing it here alone would lose the "invalid_coupons"
    // entry.
    const std::pair<const char *, const char *> refusals[] = {
        { "INACTIVE", "inactive coupon" },
        { "NOTYET", "not yet valid coupon" },
        { "USEDUP", "coupon usage limit reached" },
        { "USERLIMIT", "user usage limit reached" },
        { "NOTFIRST", "not first time buyer" },
        { "NOTPAID", "not paid user" },
        { "MINBARE", "below minimum order amount" },
        { "NOPID", "not found pid" },
        { "ODD", "some reason nobody knows" },
    };
    for (const auto &[code, reason] : refusals)
        coupons.insert(QLatin1String(code), FakeCoupon { .reason = QLatin1String(reason) });
    coupons.insert(QStringLiteral("MIN100"),
        FakeCoupon { .reason = QStringLiteral("below minimum order amount"), .minimumAmount = 100 });
    return coupons;
}

QJsonArray FakeStore::defaultCatalogue()
{
    // Used for names as well as prices: it turns UTF-8 JSON text into a QString, which the Chinese
    // names need. The result stays a string, so readers must parse it again.
    const auto price = [](const char *json) { return QString::fromUtf8(json); };
    // The same field appears as text in one plan and as a number in another, and one weight has
    // blanks around it, so readers must accept each form. "time" is what a purchase grants, which
    // can differ from "time_display": pid 101 has 44640 against 43200. Only pid 301 has a
    // "method", which the plans filter relies on, and its price has no "rmb".
    return QJsonArray {
        QJsonObject { { QStringLiteral("id"), QStringLiteral("11") },
            { QStringLiteral("pid"), QStringLiteral("101") },
            { QStringLiteral("type"), QStringLiteral("regular") },
            { QStringLiteral("weight"), QStringLiteral("1") },
            { QStringLiteral("name"), price(R"({"en":"Monthly","cn":"月付"})") },
            { QStringLiteral("price"),
                price(R"({"rmb":"1990","rmb_display":"2990","time_display":"43200"})") },
            { QStringLiteral("time"), QStringLiteral("44640") }, { QStringLiteral("flow"), 107374182400.0 },
            { QStringLiteral("link"), 2 } },
        QJsonObject { { QStringLiteral("id"), 12 }, { QStringLiteral("pid"), 102 },
            { QStringLiteral("type"), QStringLiteral("regular") }, { QStringLiteral("weight"), 2 },
            { QStringLiteral("name"), price(R"({"en":"Quarterly","cn":"季付"})") },
            { QStringLiteral("price"),
                price(R"({"rmb":4990,"time_display":129600,"popular":"true","show_unit_price":"1"})") },
            { QStringLiteral("time"), 129600 }, { QStringLiteral("flow"), 322122547200.0 },
            { QStringLiteral("link"), 3 } },
        QJsonObject { { QStringLiteral("id"), QStringLiteral("21") },
            { QStringLiteral("pid"), QStringLiteral("201") },
            { QStringLiteral("type"), QStringLiteral("vip") },
            { QStringLiteral("weight"), QStringLiteral(" 1.5 ") },
            { QStringLiteral("name"), price(R"({"en":"VIP year","cn":"VIP 年付"})") },
            { QStringLiteral("price"),
                price(
                    R"({"rmb":"29800","rmb_display":"35800","time_display":"525600","recommended":"ON","show_discount_rate":"1"})") },
            { QStringLiteral("time"), QStringLiteral("525600") }, { QStringLiteral("flow"), -1 },
            { QStringLiteral("link"), QStringLiteral("5") },
            { QStringLiteral("desc"), QStringLiteral("Every region, no limits.") } },
        QJsonObject { { QStringLiteral("id"), QStringLiteral("31") },
            { QStringLiteral("pid"), QStringLiteral("301") },
            { QStringLiteral("type"), QStringLiteral("regular") },
            { QStringLiteral("method"), QStringLiteral("point") }, { QStringLiteral("weight"), 1 },
            { QStringLiteral("name"), price(R"({"en":"7 days for points","cn":"积分兑换 7 天"})") },
            { QStringLiteral("price"), price(R"({"points":"500"})") }, { QStringLiteral("time"), 10080 },
            { QStringLiteral("link"), 1 } },
    };
}
