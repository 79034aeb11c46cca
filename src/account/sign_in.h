#pragma once

#include "account/account_request.h"
#include "core/user.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class ApiService;
class UserModel;

// The messages of the sign-in failures (translated, first key that has a
// translation).
QString requiredFieldsMessage(const QString &kind);
// The message of a refusal reason; an unknown reason is shown as it came.
QString signInReasonMessage(const QString &reason, const QString &kind);

// The device list of an account at its limit; empty when it may sign in.
QCoro::Task<QVariantList> requestDeviceLimitCheck(ApiService &api, QString password, QString account);
QCoro::Task<User> requestSignIn(
    ApiService &api, QString password, QString account, std::optional<QString> tid);

using SignInErrorCallback = std::function<void(std::exception_ptr)>;

// The checks through the model's error handler; never fail to the caller.
QCoro::Task<> checkDeviceLimit(UserModel &model, QString account, QString password,
    std::function<void(const QVariantList &)> onDevices, SignInErrorCallback onError);
// Waits for a user-state request in flight (at most inFlightWait; when it
// never ends nothing is sent and onError hears of it), then signs in and
// refreshes the user with its device list.
QCoro::Task<> signIn(UserModel &model, QString account, QString password, std::optional<QString> tid,
    std::function<void(const User &)> onDone, SignInErrorCallback onError);
