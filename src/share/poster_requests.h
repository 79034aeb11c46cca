#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class ApiService;
class UserModel;

inline constexpr std::chrono::milliseconds kEmailPosterTimeout { 60000 };

// The reply's "data" when its "status" is "ok"; else a failure carrying the
// server's reason ("error_503" translated when it gave none), or
// ApiException for an "error" reply.
QCoro::Task<QJsonObject> emailPoster(ApiService &api, QString token, QString message, QString kind,
    std::optional<QString> link, std::optional<QString> code, QString senderName, QString to);
QCoro::Task<QJsonObject> updatePosterText(
    ApiService &api, QString token, QString code, QString message, QString senderName);

// Mails the poster's texts with the current user's token; failures go
// through the user model's error handler with onError as its callback.
QCoro::Task<> sendPosterEmail(UserModel *userModel, std::function<void(std::exception_ptr)> onError,
    QString message, QString kind, std::optional<QString> link, std::optional<QString> code,
    QString senderName, std::function<void()> onSuccess, QString to);
