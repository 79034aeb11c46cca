#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class ApiService;
class UserModel;

// The first step of sign-up and password setting: a code sent to a contact
// (for user names the reply carries a picture code instead), and the user
// names the server offers at sign-up.

// The reply data of a sent code; fails with ApiException or with an error
// carrying the message. A mode other than "pass_set" is a sign-up.
QCoro::Task<QJsonObject> requestVerificationCode(ApiService &api, std::optional<QString> method,
    std::optional<bool> resend, QString mode, std::optional<QString> name);
// The message of a refused code request (the reason itself when unknown).
QString verificationReasonMessage(const QString &reason, const QString &mode, const QString &method);
QCoro::Task<QStringList> requestUsernameSuggestions(ApiService &api);

// Picture codes by account text as the caller gave it; never emptied.
QHash<QString, QString> &captchaImages();

using VerificationErrorCallback = std::function<void(std::exception_ptr)>;

// Never fail: failures go through the model's error handler to onError.
QCoro::Task<> sendVerificationCode(UserModel &model, std::optional<QString> name, QString mode,
    std::optional<QString> method, bool resend, std::function<void(const QJsonObject &)> onDone,
    VerificationErrorCallback onError);
// What one code send of a page came to: the reply's data, or the failure
// the model handed on; neither when the request ended without an answer.
struct CodeSendOutcome
{
    std::optional<QJsonObject> reply;
    std::exception_ptr failure;
    bool failed = false;
};
// sendVerificationCode with its outcome collected; the method is only sent
// for a sign-up ("register").
QCoro::Task<CodeSendOutcome> sendCodeOfPage(
    UserModel &model, std::optional<QString> contact, QString mode, QString method, bool resend);
QCoro::Task<> fetchUsernameSuggestions(
    UserModel &model, std::function<void(const QStringList &)> onDone, VerificationErrorCallback onError);

// The contact type a code reply names, else derived from its contact, else
// the given method.
QString replyContactType(const QJsonObject &reply, const QString &method);
