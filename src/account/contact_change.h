#pragma once

#include "core/user.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class ApiService;
class UserModel;

// The signed-in user's own changes: a new e-mail address or phone number
// (a code to the new contact, then the code confirms it, both under the
// current password) and a new password.

// The message of a refused change ("code" request or confirmation).
QString contactReasonMessage(const QString &reason, const QString &kind, bool confirmation);
QString passwordResetReasonMessage(const QString &reason);

// Complete with nothing; fail with ApiException or an error carrying the
// message. `kind` is "email" or "phone"; `confirm` is the e-mail typed again.
QCoro::Task<> requestContactCode(ApiService &api, std::optional<QString> contact,
    std::optional<QString> confirm, std::optional<QString> currentContact, QString kind, QString password,
    QString token);
QCoro::Task<> requestContactConfirm(ApiService &api, QString code, std::optional<QString> contact,
    std::optional<QString> currentContact, QString kind, QString password, QString token);
QCoro::Task<> requestPasswordReset(ApiService &api, QString newPassword, QString token);

using ContactErrorCallback = std::function<void(std::exception_ptr)>;

// Never fail; errors go through the model's error handler.
QCoro::Task<> sendContactCode(UserModel &model, std::optional<QString> contact, QString kind,
    ContactErrorCallback onError, std::function<void()> onComplete, QString password,
    std::function<void()> onDone, std::optional<QString> confirm = std::nullopt);
// Waits for a user-state request in flight (as the sign-in does; when it
// never ends nothing is sent and onError hears of it), then confirms and
// refreshes the user.
QCoro::Task<> confirmContactChange(UserModel &model, QString code, std::optional<QString> contact,
    QString kind, ContactErrorCallback onError, std::function<void()> onComplete, QString password,
    std::function<void(const std::optional<User> &)> onDone);
QCoro::Task<> resetPassword(UserModel &model, ContactErrorCallback onError, QString password,
    std::function<void()> onComplete, std::function<void()> onDone);
