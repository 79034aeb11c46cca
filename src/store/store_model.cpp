/*
 * Loads the plan catalogue, sends payments, coupon checks and code redemptions, and turns their
 * failures into callbacks. Plan loads run their own loop and fill three sorted lists; the other
 * requests pass through finishRequest, which hands data to onData and failures to handleError.
 * Work resumes on an object that may have been destroyed meanwhile, so a guard is tested after an
 * await before members are touched. The static request helpers take the service as an argument for
 * the same reason. Busy flags are cleared before the callbacks run.
 */
#include "store/store_model.h"

#include "account/root_screen.h"
#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/resume_guard.h"
#include "store/coupon_validation.h"
#include "store/reward_requests.h"

#include <QJsonArray>

#include <algorithm>

namespace {
const QString kPlansKey = QStringLiteral("plans");

// Folding an unknown kind into "buy" before the fetch key is built makes both share one in-flight
// slot and one load time; "gift" and "buy" count as the same load.
QString normalKind(const QString &kind)
{
    if (kind.isEmpty() || kind == QLatin1String("buy") || kind == QLatin1String("point"))
        return kind;
    return QStringLiteral("buy");
}

// The pay reply rule: an "error" map raises ApiException, data with "ok"
// is the result, any other status raises the mapped reason.
QJsonObject payData(const QJsonObject &reply, bool legacy)
{
    // The presence of the key decides, whatever its value: an "error" that is not a map still
    // throws, with an empty object.
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    const QJsonValue data = reply.value(QStringLiteral("data"));
    const QJsonObject map = data.toObject();
    // Data that is missing or not an object becomes an empty map, fails this test and ends in the
    // throw below.
    if (data.isObject() && jsonText(map.value(QStringLiteral("status"))) == QLatin1String("ok"))
        return map;
    throw MessageError(StoreModel::payReasonMessage(jsonText(map.value(QStringLiteral("reason"))), legacy));
}

// A plan with no pid, or a pid that is not a whole number, counts as 0 and so sorts after positive
// pids when weight and price are equal.
qint64 pidNumber(const Plan &plan)
{
    return plan.pid ? integerOfText(*plan.pid).value_or(0) : 0;
}
} // namespace

// A null service falls back to the shared instance, so m_api can be used without a null check.
StoreModel::StoreModel(ApiService *api, QObject *parent)
    : QObject(parent)
    , m_api(api ? api : &ApiService::instance())
{ }

// Gives an empty token without a user model or a signed-in user; callers still send their request
// with it.
QString StoreModel::currentToken() const
{
    if (!m_userModel || !m_userModel->user())
        return QString();
    return m_userModel->user()->token;
}

// With weights 1, 1 and 2 and prices 500, 900 and 999, the order is 900, 500, 999: weight decides
// first, and only equal weights compare prices, dearest first.
bool StoreModel::plansInOrder(const Plan &a, const Plan &b)
{
    if (a.weight != b.weight)
        return a.weight < b.weight;
    if (a.rmb != b.rmb)
        return a.rmb > b.rmb;
    return pidNumber(a) > pidNumber(b);
}

void StoreModel::reset()
{
    plansReply = QJsonObject();
    regularPlans.clear();
    vipPlans.clear();
    pointPlans.clear();
    // Load times are kept per kind, so each of the three kinds that normalKind can return has to
    // be marked; the empty string is the load of all plans.
    for (const char *kind : { "", "buy", "point" })
        m_api->markFetched(kPlansKey, MarkFetchedOptions { true, QLatin1String(kind), {} });
}

// The arguments are taken by value because the coroutine outlives the caller's statement:
// references to temporaries would dangle after the first suspension.
QCoro::Task<> StoreModel::loadPlans(QString kind, std::optional<QString> token,
    std::optional<std::chrono::milliseconds> interval, PlansCallback onPlans, ErrorCallback onError)
{
    const ResumeGuard self(this);
    ApiService *api = m_api; // outlives the model
    kind = normalKind(kind);
    const QString slot = kPlansKey + kind;
    // Each pass loads in one language. If the user switches language during the request, the
    // finished pass emits nothing and another starts, without the caller's interval, so that
    // listeners are told once the languages agree.
    for (;;) {
        const QString language = ApiService::currentLanguageValue();
        ShouldFetchOptions ask;
        ask.respectServerTime = false;
        ask.suffix = kind;
        ask.interval = interval;
        ask.lang = language;
        if (!m_api->shouldFetch(kPlansKey, ask))
            co_return;
        loading = true;
        // The slot joins key and kind, such as "planspoint", so loads of different kinds do not
        // block each other.
        m_api->inFlight().insert(slot, true);

        std::exception_ptr failure;
        try {
            QCoro::Task<QJsonObject> fetch = fetchPrices(*m_api, kind, token.value_or(QString()));
            const QJsonObject data = co_await std::move(fetch);
            if (!self) {
                api->inFlight().remove(slot);
                co_return;
            }
            plansReply = data;
            m_api->markFetched(kPlansKey, MarkFetchedOptions { false, kind, language });
            // Only the lists this kind covers are emptied: a "point" load keeps the regular and
            // VIP plans, a "buy" load keeps the point plans, and the empty kind replaces all
            // three.
            if (kind.isEmpty() || kind == QLatin1String("buy")) {
                regularPlans.clear();
                vipPlans.clear();
            }
            if (kind.isEmpty() || kind == QLatin1String("point"))
                pointPlans.clear();
            const QJsonValue prices = data.value(QStringLiteral("prices"));
            // Absent or null prices mean an empty catalogue; any other value that is not an array
            // fails the load.
            if (!prices.isUndefined() && !prices.isNull() && !prices.isArray())
                throw MessageError(translated(QStringLiteral("unexpected_error")));
            for (const QJsonValue &entry : prices.toArray()) {
                const Plan plan = Plan::fromJson(entry.toObject());
                // The method is tested before the type, so a VIP plan paid with points lands in
                // pointPlans.
                if (plan.method == QLatin1String("point"))
                    pointPlans.append(plan);
                else if (plan.type == QLatin1String("vip"))
                    vipPlans.append(plan);
                else
                    regularPlans.append(plan);
            }
            // A stable sort keeps the server's order for plans that tie on weight, price and pid.
            std::stable_sort(regularPlans.begin(), regularPlans.end(), plansInOrder);
            std::stable_sort(vipPlans.begin(), vipPlans.end(), plansInOrder);
            std::stable_sort(pointPlans.begin(), pointPlans.end(), plansInOrder);
            // Called inside the try, so a throw from the callback is reported as a failed load.
            // The callback may also destroy the model, which is why the guard is tested again
            // below.
            if (onPlans)
                onPlans(allPlans());
        } catch (...) {
            if (!self)
                co_return;
            // Kept until loading and the slot are cleared, so the error callback sees the model
            // idle and can start a new load.
            failure = std::current_exception();
        }
        if (!self) {
            api->inFlight().remove(slot);
            co_return;
        }
        loading = false;
        m_api->inFlight().remove(slot);
        if (failure) {
            handleError(failure, onError, false);
            co_return;
        }
        if (ApiService::currentLanguageValue() == language) {
            Q_EMIT changed();
            co_return;
        }
        // The language changed under the load: the plans follow it.
        interval.reset();
    }
}

QCoro::Task<QJsonObject> StoreModel::fetchPrices(ApiService &api, QString kind, QString token)
{
    const QString path
        = pickApiPath(QStringLiteral("/light/dispatch/v2?cmd=price"), QStringLiteral("/api/v3/plan/get"));
    ApiRequestOptions request;
    request.params = QJsonObject { { QStringLiteral("method"), kind }, { QStringLiteral("token"), token } };
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    co_return okDataOf(reply);
}

// Paying is set before anything is sent and cleared before either callback. A call with no live
// context and no root view shown ends without calling back.
QCoro::Task<> StoreModel::pay(ErrorCallback onError, QString method, QJsonObject fields,
    ReplyCallback onReply, QPointer<QObject> context)
{
    if (paying)
        co_return;
    const ResumeGuard self(this);
    paying = true;
    if (!context && !rootScreen().isShown()) {
        paying = false;
        co_return;
    }
    const QString token = currentToken();
    // "usdt" always uses the v3 endpoint; the other methods go to payLegacy, which itself forwards
    // to v3 unless the API flavour is "1".
    QCoro::Task<QJsonObject> request = method == QLatin1String("usdt")
        ? payV3(*m_api, token, method, fields)
        : payLegacy(*m_api, token, method, fields);
    ReplyHandling handling;
    // Capturing this is sound because finishRequest tests its guard before calling the handler, so
    // it does not run on a destroyed model.
    handling.onData = [this, onReply = std::move(onReply)](const QJsonObject &data) {
        // Cleared before the reply is handled: the reply may start the next pay.
        paying = false;
        if (onReply)
            onReply(data);
    };
    handling.onError = std::move(onError);
    // Runs ahead of onError, so a retry made from the error callback is not turned away as a
    // second pay.
    handling.beforeError = [this] { paying = false; };
    QCoro::Task<std::optional<QJsonObject>> finished = finishRequest(std::move(request), std::move(handling));
    co_await std::move(finished);
}

// Both outcomes meet here: data goes to onData inside the try, so a throwing handler takes the
// same error path as a failed request. Handling the error after the catch block keeps its
// callbacks outside the exception.
QCoro::Task<std::optional<QJsonObject>> StoreModel::finishRequest(
    QCoro::Task<QJsonObject> request, ReplyHandling handling)
{
    const ResumeGuard self(this);
    std::exception_ptr failure;
    try {
        const QJsonObject data = co_await std::move(request);
        if (!self)
            co_return std::nullopt;
        if (handling.onData)
            handling.onData(data);
        co_return data;
    } catch (...) {
        if (!self)
            co_return std::nullopt;
        failure = std::current_exception();
    }
    handleError(failure, handling.onError, handling.notify, handling.beforeError);
    co_return std::nullopt;
}

QCoro::Task<QJsonObject> StoreModel::payV3(ApiService &api, QString token, QString method, QJsonObject fields)
{
    QJsonObject params { { QStringLiteral("token"), token }, { QStringLiteral("method"), method } };
    // Fields go in after token and method, and insert replaces an existing key, so a caller's
    // field named "method" would override the argument.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        params.insert(it.key(), it.value());
    ApiRequestOptions request;
    request.params = params;
    request.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> sent = api.request(QStringLiteral("/api/v3/pay"), request);
    const QJsonObject reply = co_await std::move(sent);
    co_return payData(reply, false);
}

QCoro::Task<QJsonObject> StoreModel::payLegacy(
    ApiService &api, QString token, QString method, QJsonObject fields)
{
    if (apiFlavour() != QLatin1String("1")) {
        QCoro::Task<QJsonObject> v3 = payV3(api, token, method, fields);
        co_return co_await std::move(v3);
    }
    // Only a missing or null field takes the fallback: a null "link" is sent as "0", while an
    // empty string counts as given.
    const auto text = [&fields](const char *key, const QString &fallback) {
        const QJsonValue value = fields.value(QLatin1String(key));
        return value.isUndefined() || value.isNull() ? fallback : jsonText(value);
    };
    // The codes travel as one comma-separated text: ["A", "B"] becomes "A,B", and a missing or
    // non-array value becomes an empty text.
    QStringList codes;
    for (const QJsonValue &code : fields.value(QStringLiteral("coupons")).toArray())
        codes << jsonText(code);
    QJsonObject params { { QStringLiteral("pid"), text("pid", QString()) },
        { QStringLiteral("currency"), text("currency", QString()) }, { QStringLiteral("method"), method },
        { QStringLiteral("link"), text("link", QStringLiteral("0")) }, { QStringLiteral("token"), token },
        { QStringLiteral("coupons"), codes.join(QLatin1Char(',')) } };
    // Left out of the request when missing or null, unlike the parameters above, which are always
    // sent.
    const QJsonValue from = fields.value(QStringLiteral("upgrading_from_oid"));
    if (!from.isUndefined() && !from.isNull())
        params.insert(QStringLiteral("upgrading_from_oid"), jsonText(from));
    ApiRequestOptions request;
    request.params = params;
    QCoro::Task<QJsonObject> sent = api.request(QStringLiteral("/light/spy/pay/v2"), request);
    const QJsonObject reply = co_await std::move(sent);
    co_return payData(reply, true);
}

QCoro::Task<> StoreModel::checkCoupons(
    QPointer<QObject> context, ErrorCallback onError, QJsonObject fields, ReplyCallback onResult)
{
    // One of the two is enough to go on: a shown root view lets the check run without a calling
    // page. With neither, no callback runs.
    if (!context && !rootScreen().isShown())
        co_return;
    const ResumeGuard self(this);
    ReplyHandling handling;
    handling.onData = std::move(onResult);
    handling.onError = std::move(onError);
    QCoro::Task<std::optional<QJsonObject>> finished
        = finishRequest(requestCouponValidation(*m_api, currentToken(), fields), std::move(handling));
    co_await std::move(finished);
}

// The match is exact. "not found coupon" comes back unchanged for legacy but as the
// coupon_not_found text for v3; "system busy" is translated for both. An unlisted reason is shown
// as it stands for legacy and as error_500 for v3.
QString StoreModel::payReasonMessage(const QString &reason, bool legacy)
{
    struct Row
    {
        const char *reason;
        const char *key;
        bool legacyKeepsReason;
    };
    static const Row rows[] = {
        { "not found payment", "payment_gateway_error", false },
        { "invalid bill", "payment_gateway_error", false },
        { "invalid input", "payment_gateway_error", false },
        { "not connect redis", "payment_gateway_error", false },
        { "invalid amount", "payment_invalid_amount", false },
        { "system busy", "payment_gateway_busy", false },
        { "not found pid", "plan_not_found", false },
        { "not found coupon", "coupon_not_found", true },
        { "found duplicate coupon", "duplicate_coupon", true },
        { "invalid coupon", "invalid_coupon_code", true },
        { "too many payments", "payment_exceed_limit_msg", false },
    };
    for (const Row &row : rows) {
        if (reason == QLatin1String(row.reason))
            return legacy && row.legacyKeepsReason ? reason : translated(QLatin1String(row.key));
    }
    return legacy ? reason : translated(QStringLiteral("error_500"));
}

QCoro::Task<> StoreModel::redeemCode(
    QString code, ErrorCallback onError, std::function<void()> onDone, ReplyCallback onSuccess)
{
    if (!rootScreen().isShown()) {
        if (onDone)
            onDone();
        co_return;
    }
    const ResumeGuard self(this);
    QPointer<UserModel> users(m_userModel);
    ReplyHandling handling;
    handling.onError = std::move(onError);
    handling.notify = true;
    // Copied, not moved, because the success path below calls onDone as well.
    handling.beforeError = onDone;
    QCoro::Task<std::optional<QJsonObject>> finished
        = finishRequest(redeemStoreCredit(*m_api, currentToken(), code), std::move(handling));
    // An empty result means a failure that handleError has already reported, or a model that is
    // gone; neither may continue to the refresh.
    const std::optional<QJsonObject> data = co_await std::move(finished);
    if (!self || !data)
        co_return;
    // The refresh is awaited before onDone and onSuccess, so both run after the user data has been
    // asked for again.
    if (users) {
        QCoro::Task<> refresh = users->refreshAfterReward();
        co_await std::move(refresh);
        if (!self)
            co_return;
    }
    if (onDone)
        onDone();
    if (onSuccess)
        onSuccess(*data);
}

// The order matters: before clears the caller's busy state, then the error is reported once, and
// the change signal comes last.
void StoreModel::handleError(
    std::exception_ptr error, const ErrorCallback &onError, bool notify, const std::function<void()> &before)
{
    if (before)
        before();
    const QString message = TracedException::textOf(error);
    if (message.isEmpty())
        error = std::make_exception_ptr(MessageError(translated(QStringLiteral("unexpected_error"))));
    // An ended session is handed over with its callback and notify flag, so it is not also
    // reported here.
    if (UserModel::isInvalidSessionMessage(message)) {
        if (m_userModel && rootScreen().isShown())
            m_userModel->onSessionInvalid(error, onError, notify);
        return;
    }
    if (onError)
        onError(error);
    if (notify)
        Q_EMIT changed();
}
