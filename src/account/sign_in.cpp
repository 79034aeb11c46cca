#include "account/sign_in.h"

#include "account/account_input.h"
#include "account/user_model.h"
#include "api/api_exception.h"
#include "api/api_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>

namespace {
const QString kUserStatus = QStringLiteral("user_status");
const QString kInvalidLink = QStringLiteral("invalid link");

QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined() || value.isNull())
        return {};
    return value.toVariant().toString();
}

bool isCredentialReason(const QString &reason)
{
    static const QStringList reasons { QStringLiteral("not found"), QStringLiteral("not found email"),
        QStringLiteral("not found phone"), QStringLiteral("not found username"),
        QStringLiteral("invalid user or password"), QStringLiteral("not active user"),
        QStringLiteral("suspicious activity") };
    return reasons.contains(reason);
}

// Name, kind and password; raises the required-fields message.
QJsonObject accountParams(const QString &account, const QString &password, AccountName *out)
{
    const QString trimmed = account.trimmed();
    const AccountName name = accountNameOf(trimmed);
    if (name.name.isEmpty() || password.isEmpty())
        throw TracedException(requiredFieldsMessage(name.kind));
    QJsonObject params { { QStringLiteral("name"), name.name }, { QStringLiteral("password"), password },
        { QStringLiteral("type"), name.kind } };
    if (name.originalUsername)
        params.insert(QStringLiteral("original_username"), *name.originalUsername);
    if (out)
        *out = name;
    return params;
}

QJsonObject replyDataOf(const QJsonObject &reply)
{
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    return reply.value(QStringLiteral("data")).toObject();
}
} // namespace

SignInTiming &signInTiming()
{
    static SignInTiming timing;
    return timing;
}

QString requiredFieldsMessage(const QString &kind)
{
    return LocaleModel::instance().translateFirst({ QStringLiteral("user_account_login_required_fields"),
        QStringLiteral("username_login_required_fields"),
        QStringLiteral("email_or_phone_login_required_fields"),
        kind + QStringLiteral("_login_required_fields"), QStringLiteral("login_required_fields") });
}

QString signInReasonMessage(const QString &reason, const QString &kind)
{
    if (reason == kInvalidLink)
        return LocaleModel::instance().translate(QStringLiteral("device_limit_reached"));
    if (!isCredentialReason(reason))
        return reason;
    QStringList keys;
    if (reason == QLatin1String("suspicious activity"))
        keys << QStringLiteral("login_account_suspicious_activity")
             << kind + QStringLiteral("_suspicious_activity")
             << QStringLiteral("account_suspicious_activity");
    else if (reason == QLatin1String("not active user"))
        keys << QStringLiteral("login_account_inactive") << kind + QStringLiteral("_inactive")
             << QStringLiteral("account_inactive");
    keys << QStringLiteral("user_account_login_credential_invalid")
         << kind + QStringLiteral("_login_credential_invalid") << QStringLiteral("login_credential_invalid");
    return LocaleModel::instance().translateFirst(keys);
}

QCoro::Task<QVariantList> requestDeviceLimitCheck(ApiService &api, QString password, QString account)
{
    AccountName name;
    const QJsonObject params = accountParams(account, password, &name);
    if (hasForbiddenChars(name.name) || hasForbiddenChars(password))
        throw TracedException(LocaleModel::instance().translate(QStringLiteral("invalid_character")));
    ApiRequestOptions request;
    request.params = params;
    const QString path = pickApiPath(
        QStringLiteral("/light/dispatch/v2?cmd=catuser"), QStringLiteral("/api/v3/user/check-device-limit"));
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject data = replyDataOf(co_await std::move(sent));
    if (text(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        co_return QVariantList {};
    const QString reason = text(data.value(QStringLiteral("reason")));
    if (reason == kInvalidLink) {
        const QJsonArray tokens = data.value(QStringLiteral("tokens")).toArray();
        if (!tokens.isEmpty()) {
            QVariantList devices;
            for (const QJsonValue &entry : tokens)
                devices.append(entry.toObject().toVariantMap());
            co_return devices;
        }
    }
    throw TracedException(signInReasonMessage(reason, name.kind));
}

QCoro::Task<User> requestSignIn(
    ApiService &api, QString password, QString account, std::optional<QString> tid)
{
    AccountName name;
    QJsonObject params = accountParams(account, password, &name);
    if (tid && !tid->isEmpty())
        params.insert(QStringLiteral("tid"), *tid);
    const DeviceContext &device = AppValues::deviceContext();
    params.insert(QStringLiteral("device_model"), device.deviceModel);
    params.insert(QStringLiteral("device_name"), device.deviceName);
    params.insert(QStringLiteral("device_os_version"), AppValues::osVersion());
    ApiRequestOptions request;
    request.params = params;
    const QString path
        = pickApiPath(QStringLiteral("/light/dispatch/v2?cmd=signin"), QStringLiteral("/api/v3/user/signin"));
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject data = replyDataOf(co_await std::move(sent));
    if (text(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        co_return User::fromReply(data);
    throw TracedException(signInReasonMessage(text(data.value(QStringLiteral("reason"))), name.kind));
}

QCoro::Task<> checkDeviceLimit(UserModel &model, QString account, QString password,
    std::function<void(const QVariantList &)> onDevices, SignInErrorCallback onError)
{
    QPointer<UserModel> self(&model);
    std::exception_ptr failure;
    try {
        QCoro::Task<QVariantList> check = requestDeviceLimitCheck(*model.api(), password, account);
        const QVariantList devices = co_await std::move(check);
        if (onDevices)
            onDevices(devices);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    UserErrorOptions handling;
    handling.onError = onError;
    model.handleError(failure, handling);
}

QCoro::Task<> signIn(UserModel &model, QString account, QString password, std::optional<QString> tid,
    std::function<void(const User &)> onDone, SignInErrorCallback onError)
{
    QPointer<UserModel> self(&model);
    ApiService *api = model.api();
    // A user refresh in flight holds the mark; the sign-in waits for it
    // instead of giving up without an answer.
    QElapsedTimer waited;
    waited.start();
    while (api->inFlight().value(kUserStatus) && waited.elapsed() < signInTiming().inFlightWait.count()) {
        QCoro::Task<> pause = QCoro::sleepFor(signInTiming().inFlightPoll);
        co_await std::move(pause);
        if (!self)
            co_return;
    }
    api->inFlight()[kUserStatus] = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<User> request = requestSignIn(*api, password, account, tid);
        const User signedIn = co_await std::move(request);
        if (!self)
            co_return;
        UserRefreshOptions refresh;
        refresh.token = signedIn.token;
        refresh.devices = true;
        refresh.onDone = [onDone](const std::optional<User> &user) {
            if (onDone && user)
                onDone(*user);
        };
        refresh.onError = onError;
        QCoro::Task<> refreshed = model.refreshUser(std::move(refresh));
        co_await std::move(refreshed);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    api->inFlight()[kUserStatus] = false;
    if (!self)
        co_return;
    UserErrorOptions handling;
    handling.onError = onError;
    model.handleError(failure, handling);
}
