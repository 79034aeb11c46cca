/*
 * Signs an account in, checks its device limit, and turns refusal reasons into translated
 * messages. Both requests build their parameters with accountParams, and the kind it finds for the
 * name also picks the wording of a later failure. checkDeviceLimit and signIn wrap these requests
 * in an AccountRequest and hand it to runAccountRequest with the caller's callbacks. Only signIn
 * adds a refresh step, which loads the user again with the token it has just received.
 */
#include "account/sign_in.h"

#include "account/account_input.h"
#include "account/account_request.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"

#include <QJsonArray>

namespace {
const QString kInvalidLink = QStringLiteral("invalid link");

bool isCredentialReason(const QString &reason)
{
    // A reason outside this list, apart from "invalid link", reaches the user untranslated, so a
    // new server reason needs an entry here to get a credential message.
    static const QStringList reasons { QStringLiteral("not found"), QStringLiteral("not found email"),
        QStringLiteral("not found phone"), QStringLiteral("not found username"),
        QStringLiteral("invalid user or password"), QStringLiteral("not active user"),
        QStringLiteral("suspicious activity") };
    return reasons.contains(reason);
}

// Name, kind and password; raises the required-fields message.
QJsonObject accountParams(const QString &account, const QString &password, AccountName *out)
{
    // Only the account is trimmed; the password goes out exactly as typed, since spaces may belong
    // to it.
    const QString trimmed = account.trimmed();
    const AccountName name = accountNameOf(trimmed);
    if (name.name.isEmpty() || password.isEmpty())
        throw TracedException(requiredFieldsMessage(name.kind));
    QJsonObject params { { QStringLiteral("name"), name.name }, { QStringLiteral("password"), password },
        { QStringLiteral("type"), name.kind } };
    // Set only when accountNameOf supplies an original name; the server then gets both forms.
    if (name.originalUsername)
        params.insert(QStringLiteral("original_username"), *name.originalUsername);
    if (out)
        *out = name;
    return params;
}
} // namespace

// The kind becomes part of the fourth key: "email" gives "email_login_required_fields", tried
// after the three general account keys.
QString requiredFieldsMessage(const QString &kind)
{
    return LocaleModel::instance().translateFirst({ QStringLiteral("user_account_login_required_fields"),
        QStringLiteral("username_login_required_fields"),
        QStringLiteral("email_or_phone_login_required_fields"),
        kind + QStringLiteral("_login_required_fields"), QStringLiteral("login_required_fields") });
}

QString signInReasonMessage(const QString &reason, const QString &kind)
{
    // Has to stand before the credential test: "invalid link" is not in that list and would
    // otherwise be returned as raw text.
    if (reason == kInvalidLink)
        return LocaleModel::instance().translate(QStringLiteral("device_limit_reached"));
    if (!isCredentialReason(reason))
        return reason;
    // Keys run from the specific to the general. For "not active user" and kind "email" they are
    // login_account_inactive, email_inactive and account_inactive, followed by the three
    // credential keys, so a translation set without the inactive texts still gives a message.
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

// As this is a coroutine, a failed input check is stored in the task and reaches the caller when
// the task is awaited.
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
    if (jsonText(data.value(QStringLiteral("status"))) == QLatin1String("ok"))
        co_return QVariantList {};
    const QString reason = jsonText(data.value(QStringLiteral("reason")));
    // At the limit the reply carries the devices in "tokens", and they are returned as a result,
    // not an error. With an empty or missing "tokens" there is nothing to list, so control falls
    // to the throw below, which gives the "device_limit_reached" text.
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
    // An empty tid counts as none, so the key is left out of the request.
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
    // The lambda copies kind, so the message for a refusal fits the sort of name that was entered.
    const QJsonObject data = okReplyData(co_await std::move(sent),
        [kind = name.kind](const QString &reason) { return signInReasonMessage(reason, kind); });
    co_return User::fromReply(data);
}

QCoro::Task<> checkDeviceLimit(UserModel &model, QString account, QString password,
    std::function<void(const QVariantList &)> onDevices, SignInErrorCallback onError)
{
    AccountRequest<QVariantList> request;
    // The lambda holds copies because the request may run after this function has returned. The
    // request functions take the password before the account, the reverse of this signature; both
    // are QString, so a swap would still compile.
    request.send
        = [account, password](ApiService &api) { return requestDeviceLimitCheck(api, password, account); };
    request.onDone = std::move(onDevices);
    request.handling.onError = std::move(onError);
    return runAccountRequest(model, std::move(request));
}

QCoro::Task<> signIn(UserModel &model, QString account, QString password, std::optional<QString> tid,
    std::function<void(const User &)> onDone, SignInErrorCallback onError)
{
    AccountRequest<User> request;
    request.send
        = [account, password, tid](ApiService &api) { return requestSignIn(api, password, account, tid); };
    // onDone and onError are copied here, as a failure can come from the sign-in or from the
    // refresh after it. The line that moves onError into handling must stay below this one, or the
    // refresh would copy an empty callback.
    request.refresh = [onDone, onError](const User &signedIn) {
        UserRefreshOptions refresh;
        refresh.token = signedIn.token;
        refresh.devices = true;
        // A refresh can finish without a user; onDone takes a plain User, so it is not called
        // then.
        refresh.onDone = [onDone](const std::optional<User> &user) {
            if (onDone && user)
                onDone(*user);
        };
        refresh.onError = onError;
        return refresh;
    };
    request.handling.onError = std::move(onError);
    return runAccountRequest(model, std::move(request));
}
