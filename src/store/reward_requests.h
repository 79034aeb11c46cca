#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class ApiService;

// The requests of the coupon, store-credit, points, withdrawal, agent and
// check-in endpoints. Each yields the reply's "data" when its "status" is
// "ok"; an "error" map raises ApiException, any other status a MessageError
// with the data's "reason" (or the message a function maps it to).

QCoro::Task<QJsonObject> requestCoupons(ApiService &api, QString token);
QCoro::Task<QJsonObject> requestStoreCredits(ApiService &api, QString token);
// An empty code raises "redemption_code_required" without a request; the
// unknown-code reasons raise "redemption_code_invalid".
QCoro::Task<QJsonObject> redeemStoreCredit(ApiService &api, QString token, QString code);
// The reason "not active agent" is an answer: the data without "agent".
QCoro::Task<QJsonObject> requestAgentStatus(ApiService &api, QString token);
QCoro::Task<QJsonObject> requestWithdrawalOptions(ApiService &api, QString token);
QCoro::Task<QJsonObject> requestPointsRedeem(ApiService &api, QString token, QString pid, QString method);
QCoro::Task<QJsonObject> requestUsdtWithdrawal(ApiService &api, QString token, QString optionId);
// The two withdrawal reasons become their translated messages.
QCoro::Task<QJsonObject> updateAgentInfo(ApiService &api, QString token, QString email, QString wallet);
QCoro::Task<QJsonObject> requestAgentApplication(ApiService &api, QString token);
// A status query takes data of any status; a refused check-in raises
// ApiException built from the data (it carries the counters).
QCoro::Task<QJsonObject> requestCheckIn(ApiService &api, QString token, bool skipCheckin = false);

// The reason texts the rewards dialogs recognise.
namespace RewardReason {
inline const QString notEnoughScore = QStringLiteral("not enough score");
inline const QString notActiveAgent = QStringLiteral("not active agent");
inline const QString invalidWithdrawalInfo = QStringLiteral("invalid withdrawal info");
inline const QString notQualified = QStringLiteral("not qualified");
} // namespace RewardReason
