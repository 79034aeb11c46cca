/*
 * Sends one coupon check to the server and turns a refusal into a message the user can read.
 * requestCouponValidation merges the caller's fields with the token, posts them and returns the
 * reply's data when its status is "ok". Otherwise it hands the reason, the data and the currency
 * to couponReasonMessage and throws the resulting text as a MessageError, except for a session
 * refusal, whose raw reason is thrown.
 */
#include "store/coupon_validation.h"

#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "store/plan.h"

#include <QJsonArray>

QString couponReasonMessage(const QString &reason, const QJsonObject &data, const QString &currency)
{
    // Server reason on the left, translation key on the right. The match is exact and
    // case-sensitive, so a reason worded differently ends up as "invalid_coupon".
    static const std::pair<const char *, const char *> rows[] = {
        { "inactive coupon", "inactive_coupon" },
        { "not yet valid coupon", "not_yet_valid_coupon" },
        { "coupon usage limit reached", "usage_limit_reached_coupon" },
        { "user usage limit reached", "usage_limit_reached_user" },
        { "not first time buyer", "not_first_time_buyer_coupon" },
        { "not paid user", "not_paid_user_coupon" },
        { "not found pid", "plan_not_found" },
    };
    LocaleModel &locale = LocaleModel::instance();
    if (reason == QLatin1String("below minimum order amount")) {
        QString amount;
        // Just the first refused coupon is looked at. If its minimum is missing or has no entry
        // for the currency, the amount stays empty and the message carries no figure.
        const QJsonArray invalid = data.value(QStringLiteral("invalid_coupons")).toArray();
        if (!invalid.isEmpty()) {
            const QJsonValue minimum
                = invalid.first().toObject().value(QStringLiteral("minimum_order_amount"));
            // Unlike plan prices, this minimum is written in currency units, not cents.
            if (minimum.isObject()) {
                // "CNY", "cny" and no currency all look up "rmb"; another currency is used as
                // written, so "usd" needs a "usd" entry.
                const QString key = currency.isEmpty() || currency.toLower() == QLatin1String("cny")
                    ? QStringLiteral("rmb")
                    : currency;
                if (const std::optional<double> value = realOfJson(minimum.toObject().value(key)))
                    amount = QStringLiteral(": ") + formatCurrency(*value, currency);
            }
        }
        return locale.translate(QStringLiteral("minimum_amount_required_coupon"), std::nullopt,
            { { QStringLiteral("amount"), amount } });
    }
    for (const auto &[text, key] : rows) {
        if (reason == QLatin1String(text))
            return locale.translate(QLatin1String(key));
    }
    return locale.translate(QStringLiteral("invalid_coupon"));
}

// Token and fields are taken by value so that they outlive the suspension; api is a reference and
// must stay alive until the task ends.
QCoro::Task<QJsonObject> requestCouponValidation(ApiService &api, QString token, QJsonObject fields)
{
    QJsonObject params { { QStringLiteral("token"), token } };
    for (auto it = fields.begin(); it != fields.end(); ++it)
        params.insert(it.key(), it.value());
    const QString path
        = pickApiPath(QStringLiteral("/api/v2/coupons/validate"), QStringLiteral("/api/v3/coupons/validate"));
    ApiRequestOptions request;
    request.params = params;
    request.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    const QJsonObject data = replyDataOf(reply);
    if (jsonText(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        co_return data;
    const QJsonValue currency = fields.value(QStringLiteral("currency"));
    const QString named
        = currency.isString() && !currency.toString().isEmpty() ? currency.toString() : QStringLiteral("rmb");
    const QString reason = jsonText(data.value(QStringLiteral("reason")));
    // A refused session keeps its own reason: it signs the user out.
    if (UserModel::isInvalidSessionMessage(reason))
        throw MessageError(reason);
    throw MessageError(couponReasonMessage(reason, data, named));
}
