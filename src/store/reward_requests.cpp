/*
 * Sends the rewards requests and reduces their replies to the "data" map or an exception. Most
 * functions just choose a path and parameters and pass them to send, which judges the status in
 * one place. ReplyRules lets a caller accept certain refusals or give them a translated message.
 * requestCheckIn judges its reply itself, because its refusal carries data the caller needs.
 */
#include "store/reward_requests.h"

#include "api/api_exception.h"
#include "api/api_service.h"
#include "api/message_error.h"
#include "core/helpers.h"
#include "core/locale_model.h"

namespace {

struct ReplyRules
{
    // Reasons that count as an answer.
    QStringList accepted;
    // reason -> translation key of the message raised instead.
    QHash<QString, QString> mapped;
};

// Tries the outcomes in a fixed order: status "ok", an accepted reason, a mapped reason, then the
// bare reason as the message. An accepted reason therefore wins over a mapping for the same text.
// Path, parameters and rules are taken by value so they survive the suspension; `api` must outlive
// the task.
QCoro::Task<QJsonObject> send(ApiService &api, QString path, QJsonObject params, ReplyRules rules = {})
{
    ApiRequestOptions options;
    options.params = std::move(params);
    QCoro::Task<QJsonObject> sent = api.request(std::move(path), options);
    const QJsonObject reply = co_await std::move(sent);
    const QJsonObject data = replyDataOf(reply);
    if (jsonText(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        co_return data;
    const QString reason = jsonText(data.value(QStringLiteral("reason")));
    // The caller gets the data without a sign that the status was not "ok", so it has to tell the
    // cases apart by the content.
    if (rules.accepted.contains(reason))
        co_return data;
    const auto key = rules.mapped.constFind(reason);
    // Reasons are matched exactly, including case; a reason without a mapping reaches the user as
    // the server wrote it.
    if (key != rules.mapped.constEnd())
        throw MessageError(LocaleModel::instance().translate(*key));
    throw MessageError(reason);
}

QJsonObject tokenOnly(const QString &token)
{
    return { { QStringLiteral("token"), token } };
}

} // namespace

QCoro::Task<QJsonObject> requestCoupons(ApiService &api, QString token)
{
    // Not a coroutine itself: it hands on the task made by send, so errors surface when that task
    // is awaited.
    return send(api, QStringLiteral("/api/v3/user/coupon/get"), tokenOnly(token));
}

QCoro::Task<QJsonObject> requestStoreCredits(ApiService &api, QString token)
{
    return send(api, QStringLiteral("/api/v3/store_credit/get"), tokenOnly(token));
}

QCoro::Task<QJsonObject> redeemStoreCredit(ApiService &api, QString token, QString code)
{
    // Because this function is a coroutine, the exception is raised where the task is awaited, not
    // at the call.
    if (code.isEmpty())
        throw MessageError(LocaleModel::instance().translate(QStringLiteral("redemption_code_required")));
    // One of these paths already carries a query, so the command is part of the path and not of
    // the parameters.
    const QString path = pickApiPath(
        QStringLiteral("/light/dispatch/v2?cmd=card"), QStringLiteral("/api/v3/store_credit/redeem"));
    ReplyRules rules;
    // Two wordings of the same refusal lead to one message.
    rules.mapped = { { QStringLiteral("not found"), QStringLiteral("redemption_code_invalid") },
        { QStringLiteral("record not found"), QStringLiteral("redemption_code_invalid") } };
    QCoro::Task<QJsonObject> sent = send(api, path,
        { { QStringLiteral("cardno"), code }, { QStringLiteral("token"), token } }, std::move(rules));
    co_return co_await std::move(sent);
}

QCoro::Task<QJsonObject> requestAgentStatus(ApiService &api, QString token)
{
    ReplyRules rules;
    // Not being an agent is a normal state for a status query, so it must not end in an exception.
    rules.accepted = { RewardReason::notActiveAgent };
    return send(api, QStringLiteral("/api/v3/user/agent/status"), tokenOnly(token), std::move(rules));
}

QCoro::Task<QJsonObject> requestWithdrawalOptions(ApiService &api, QString token)
{
    return send(api, QStringLiteral("/api/v3/user/usdt/withdrawal-options"), tokenOnly(token));
}

QCoro::Task<QJsonObject> requestPointsRedeem(ApiService &api, QString token, QString pid, QString method)
{
    const QString path = pickApiPath(
        QStringLiteral("/light/dispatch/v2?cmd=exchange"), QStringLiteral("/api/v3/points/redeem"));
    return send(api, path,
        { { QStringLiteral("pid"), pid }, { QStringLiteral("token"), token },
            { QStringLiteral("redeem_method"), method } });
}

QCoro::Task<QJsonObject> requestUsdtWithdrawal(ApiService &api, QString token, QString optionId)
{
    return send(api, QStringLiteral("/api/v3/user/usdt/withdraw"),
        { { QStringLiteral("token"), token }, { QStringLiteral("option_id"), optionId } });
}

QCoro::Task<QJsonObject> updateAgentInfo(ApiService &api, QString token, QString email, QString wallet)
{
    ReplyRules rules;
    // Both refusals get a translated message; another reason is passed on as it came.
    rules.mapped = { { RewardReason::notActiveAgent, QStringLiteral("not_active_agent_msg") },
        { RewardReason::invalidWithdrawalInfo, QStringLiteral("invalid_withdrawal_info_msg") } };
    return send(api, QStringLiteral("/api/v3/user/agent/update"),
        { { QStringLiteral("token"), token }, { QStringLiteral("email"), email },
            { QStringLiteral("usdt_wallet_address"), wallet } },
        std::move(rules));
}

QCoro::Task<QJsonObject> requestAgentApplication(ApiService &api, QString token)
{
    return send(api, QStringLiteral("/api/v3/user/agent/apply"), tokenOnly(token));
}

// Bypasses send, which would keep only the reason of a refusal; the ApiException here is built
// from the whole data map.
QCoro::Task<QJsonObject> requestCheckIn(ApiService &api, QString token, bool skipCheckin)
{
    const QString path = pickApiPath(
        QStringLiteral("/light/dispatch/v2?cmd=checkin"), QStringLiteral("/api/v3/user/checkin"));
    ApiRequestOptions options;
    options.params
        = QJsonObject { { QStringLiteral("token"), token }, { QStringLiteral("skip_checkin"), skipCheckin } };
    QCoro::Task<QJsonObject> sent = api.request(path, options);
    const QJsonObject reply = co_await std::move(sent);
    const QJsonObject data = replyDataOf(reply);
    // With `skipCheckin` the status is not looked at, so the caller must not take a returned map
    // as proof of a check-in.
    if (skipCheckin || jsonText(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        co_return data;
    throw ApiException(data);
}
