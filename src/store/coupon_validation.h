#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

class ApiService;

// Asks the server what one coupon code does to a plan. Fields: "token"
// followed by the caller's ("pid", "currency", "link", "coupons"). The data
// map when its status is "ok"; a refusal raises MessageError with the
// translated reason; an "error" reply raises ApiException.
QCoro::Task<QJsonObject> requestCouponValidation(ApiService &api, QString token, QJsonObject fields);

// The translated message of a refused check. `data` is the reply's data (the
// minimum amount of "below minimum order amount" is read from it), `currency`
// the one the request named ("rmb" when none).
QString couponReasonMessage(const QString &reason, const QJsonObject &data, const QString &currency);
