#pragma once

#include <QCoroTask>
#include <QStringList>

#include <exception>
#include <functional>

class ApiService;
class UserModel;

// The user names the server knows for this device; some may be masked.
QCoro::Task<QStringList> requestUsernamesForDevice(ApiService &api);
// Through the model's error handler, without notifying; never fails.
QCoro::Task<> loadUsernamesForDevice(UserModel &model, std::function<void(std::exception_ptr)> onError,
    std::function<void(const QStringList &)> onDone);
// A masked name (with "•") is shown but never handed on.
bool isMaskedName(const QString &name);
