#include "account/username_recovery.h"

#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "platform/traced_exception.h"

#include <QJsonArray>
#include <QPointer>

QCoro::Task<QStringList> requestUsernamesForDevice(ApiService &api)
{
    ApiRequestOptions request;
    request.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> sent = api.request(QStringLiteral("/api/v3/users/contact/get"), request);
    const QJsonObject reply = co_await std::move(sent);
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    if (data.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        throw TracedException(data.value(QStringLiteral("reason")).toString());
    QStringList names;
    for (const QJsonValue &name : data.value(QStringLiteral("usernames")).toArray())
        if (name.isString())
            names.append(name.toString());
    co_return names;
}

QCoro::Task<> loadUsernamesForDevice(UserModel &model, std::function<void(std::exception_ptr)> onError,
    std::function<void(const QStringList &)> onDone)
{
    QPointer<UserModel> self(&model);
    std::exception_ptr failure;
    try {
        QCoro::Task<QStringList> request = requestUsernamesForDevice(*model.api());
        const QStringList names = co_await std::move(request);
        if (onDone)
            onDone(names);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    UserErrorOptions handling;
    handling.notify = false;
    handling.onError = onError;
    model.handleError(failure, handling);
}

bool isMaskedName(const QString &name)
{
    return name.contains(QChar(0x2022));
}
