#pragma once

#include "core/user.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class ApiService;
class UserModel;

// The second step of sign-up and password setting: the account is made (or
// its password set) with the code, then signed in with the same name and
// password.

// The messages of refused requests (the reason itself when unknown).
QString signUpReasonMessage(const QString &reason, const QString &method);
QString passwordSetReasonMessage(const QString &reason, const QString &kind);

// The signed-in user; fails with ApiException or with an error carrying
// the message. `ip` is the public address the client knows.
QCoro::Task<User> requestSignUp(ApiService &api, QString method, std::optional<QString> channel, QString code,
    QString referral, bool newsletter, QString password, std::optional<QString> name, QString ip = {});
QCoro::Task<User> requestPasswordChange(ApiService &api, QString code, QString password, QString name);

using SignUpErrorCallback = std::function<void(std::exception_ptr)>;
using SignUpDoneCallback = std::function<void(const std::optional<User> &)>;

// Never fail to the caller. A user-state request in flight is waited for
// (as the sign-in does) before the request goes out.
QCoro::Task<> signUp(UserModel &model, QString method, std::optional<QString> channel, QString code,
    QString referral, bool newsletter, QString password, std::optional<QString> name,
    SignUpDoneCallback onDone, SignUpErrorCallback onError);
QCoro::Task<> setPasswordWithCode(UserModel &model, QString code, QString password, QString name,
    SignUpDoneCallback onDone, SignUpErrorCallback onError);
