/*
 * Fetches the user names known for this device and passes them to a callback, and recognises names
 * that are partly hidden. The loader wraps the plain request in an AccountRequest; a refusal keeps
 * the server's reason as its message, untranslated.
 */
#include "account/username_recovery.h"

#include "account/account_request.h"
#include "account/user_model.h"
#include "api/api_service.h"

#include <QJsonArray>

QCoro::Task<QStringList> requestUsernamesForDevice(ApiService &api)
{
    ApiRequestOptions request;
    request.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> sent = api.request(QStringLiteral("/api/v3/users/contact/get"), request);
    const QJsonObject data
        = okReplyData(co_await std::move(sent), [](const QString &reason) { return reason; });
    QStringList names;
    // A missing or non-array value gives an empty list, not an error; entries that are not strings
    // are skipped.
    for (const QJsonValue &name : data.value(QStringLiteral("usernames")).toArray())
        if (name.isString())
            names.append(name.toString());
    co_return names;
}

QCoro::Task<> loadUsernamesForDevice(UserModel &model, std::function<void(std::exception_ptr)> onError,
    std::function<void(const QStringList &)> onDone)
{
    AccountRequest<QStringList> request;
    request.send = [](ApiService &api) { return requestUsernamesForDevice(api); };
    request.onDone = std::move(onDone);
    request.handling.notify = false;
    request.handling.onError = std::move(onError);
    return runAccountRequest(model, std::move(request));
}

bool isMaskedName(const QString &name)
{
    // One bullet (U+2022) anywhere in the name is enough.
    return name.contains(QChar(0x2022));
}
