/*
 * Gets a guest user from the server and makes it the model's current user. requestGuestSession()
 * builds the request from device and tunnel values and turns the reply into a User or an
 * exception. applyGuestSession() sets and saves that user, and startGuestSession() hands this run
 * to the model's failure handling together with the caller's error callback.
 */
#include "account/guest_mode.h"

#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "connection/vpn_model.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/secure_storage.h"
#include "platform/traced_exception.h"

#include <QJsonObject>
#include <QPointer>

QCoro::Task<User> requestGuestSession(ApiService &api, VpnModel &vpn)
{
    // One empty value is enough to fetch the properties again; both are read from vpn after this
    // wait.
    if (vpn.sign().isEmpty() || vpn.securityVersion().isEmpty()) {
        QCoro::Task<> asked = vpn.fetchTunnelProperties();
        co_await std::move(asked);
    }
    const DeviceContext &device = AppValues::deviceContext();
    QJsonObject params;
    params.insert(QStringLiteral("security_version"), vpn.securityVersion());
    params.insert(QStringLiteral("device_name"), device.deviceName.toLower());
    // The server knows only a few brands; this one is what it expects.
    params.insert(QStringLiteral("device_brand"), QStringLiteral("apple"));
    params.insert(QStringLiteral("device_model"), device.deviceModel.toLower());
    params.insert(QStringLiteral("device_os_version"), AppValues::osVersion().toLower());
    params.insert(QStringLiteral("sign"), vpn.sign());
    ApiRequestOptions request;
    request.params = params;
    request.sign = false;
    request.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> sent = api.request(QStringLiteral("/api/v3/guest/get"), request);
    const QJsonObject reply = co_await std::move(sent);
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    // A status other than "ok" is a refusal, and its reason text goes into the exception.
    if (textOfJson(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        co_return User::fromGuestReply(data);
    throw TracedException(textOfJson(data.value(QStringLiteral("reason"))));
}

namespace {

QCoro::Task<> applyGuestSession(UserModel &model, std::function<void()> onDone)
{
    QPointer<UserModel> self(&model);
    QCoro::Task<User> asked = requestGuestSession(*model.api(), *model.vpn());
    const User guest = co_await std::move(asked);
    // The model can be destroyed while the request is pending; then nothing is set or saved and
    // onDone is not called.
    if (!self)
        co_return;
    model.setUser(guest);
    saveUser(guest);
    if (onDone)
        onDone();
    // Listeners hear of the change after saveUser() and onDone have run.
    model.notifyListeners();
}

} // namespace

QCoro::Task<> startGuestSession(
    UserModel &model, std::function<void(std::exception_ptr)> onError, std::function<void()> onDone)
{
    UserErrorOptions handling;
    handling.notify = false;
    handling.onError = std::move(onError);
    // The task starts running here; what it throws is kept inside it and surfaces when the task is
    // awaited.
    QCoro::Task<> run = applyGuestSession(model, std::move(onDone));
    co_await model.handlingFailure(std::move(run), std::move(handling));
}
