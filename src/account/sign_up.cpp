/*
 * Registers a new account or sets a password with a verification code, then signs in with the same
 * credentials. requestSignUp and requestPasswordChange check the input before they send anything,
 * and both end in signInAfter, so their result is the User of a real sign-in. signUp and
 * setPasswordWithCode pass them to runAccountFlow, which adds the refresh and the error handling.
 * The two flows differ in their parameters, in their refusal messages and in whether the account
 * is marked as new.
 */
#include "account/sign_up.h"

#include "account/account_input.h"
#include "account/account_request.h"
#include "account/sign_in.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"

namespace {
constexpr qsizetype kMaxSourceLength = 200;

// The request's outcome: the sign-in with the same name and password, or
// the message of the refusal.
QCoro::Task<User> signInAfter(ApiService &api, QJsonObject reply, QString name, QString password,
    std::function<QString(const QString &)> reasonMessage)
{
    // Called for its check alone: a refused reply throws with the text from reasonMessage, and the
    // data it returns is not used. The User comes from the sign-in below.
    okReplyData(reply, reasonMessage);
    // The password comes before the name in requestSignIn. No tid is passed, so that parameter is
    // left out.
    QCoro::Task<User> signedIn = requestSignIn(api, password, name, std::nullopt);
    co_return co_await std::move(signedIn);
}

// Both flows change the user: the request holds "user_status" and goes on
// to a refresh of the new (or changed) account.
QCoro::Task<> runAccountFlow(UserModel &model, std::function<QCoro::Task<User>(ApiService &)> send,
    bool newUser, SignUpDoneCallback onDone, SignUpErrorCallback onError)
{
    AccountRequest<User> request;
    request.send = std::move(send);
    // The refresh uses the token of the sign-in that has just ended, not one the model held
    // before. onError is copied into this lambda before it is moved into handling below; in the
    // other order the refresh would have no error callback.
    request.refresh = [newUser, onDone, onError](const User &user) {
        UserRefreshOptions refresh;
        refresh.token = user.token;
        refresh.markNewUser = newUser;
        refresh.onDone = onDone;
        refresh.onError = onError;
        return refresh;
    };
    request.handling.onError = std::move(onError);
    return runAccountRequest(model, std::move(request));
}
} // namespace

// Maps a server reason to a translated text, where the method forms the middle key of each list. A
// reason that matches none of the tests is returned as it came.
QString signUpReasonMessage(const QString &reason, const QString &method)
{
    const QStringList exist { QStringLiteral("register_account_exist"), method + QStringLiteral("_exist"),
        QStringLiteral("account_exist") };
    const QStringList inactive { QStringLiteral("register_account_inactive"),
        method + QStringLiteral("_inactive"), QStringLiteral("account_inactive") };
    if (reason == QLatin1String("not found source"))
        return translated(QStringLiteral("referral_code_invalid"));
    if (reason == QLatin1String("invalid code"))
        return translated(QStringLiteral("verification_code_invalid"));
    // These are the server's own strings, odd spelling included; correcting one would stop that
    // reply from being recognised.
    if (isOneOf(reason, { "already exsited", "already existed", "already exists" }))
        return translatedFirst(exist);
    // Falls back from the inactive texts to the "exists" texts. For method "email" the order is
    // register_account_inactive, email_inactive, account_inactive, register_account_exist,
    // email_exist, account_exist.
    if (reason == QLatin1String("not active user"))
        return translatedFirst(inactive + exist);
    if (reason == QLatin1String("suspicious activity"))
        return translatedFirst(QStringList { QStringLiteral("register_account_suspicious_activity"),
                                   method + QStringLiteral("_suspicious_activity"),
                                   QStringLiteral("account_suspicious_activity") }
            + inactive + exist);
    if (reason == QLatin1String("expired code"))
        return translated(QStringLiteral("verification_code_expired"));
    if (reason == QLatin1String("over limit users"))
        return translated(QStringLiteral("device_registration_limit_reached"));
    return reason;
}

// Works like signUpReasonMessage, but the account must already exist here, so the last fallback is
// the "not found" list instead of the "exists" one.
QString passwordSetReasonMessage(const QString &reason, const QString &kind)
{
    const QStringList notFound { QStringLiteral("pass_set_account_not_found"),
        kind + QStringLiteral("_not_found"), QStringLiteral("account_not_found") };
    if (reason == QLatin1String("invalid code"))
        return translated(QStringLiteral("verification_code_invalid"));
    if (isOneOf(reason, { "not found", "not found email", "not found phone", "not found username" }))
        return translatedFirst(notFound);
    if (reason == QLatin1String("not active user"))
        return translatedFirst(QStringList { QStringLiteral("pass_set_account_inactive"),
                                   kind + QStringLiteral("_inactive"), QStringLiteral("account_inactive") }
            + notFound);
    if (reason == QLatin1String("suspicious activity"))
        return translatedFirst(
            QStringList { QStringLiteral("pass_set_account_suspicious_activity"),
                kind + QStringLiteral("_suspicious_activity"), QStringLiteral("account_suspicious_activity") }
            + notFound);
    return reason;
}

namespace {
// The length and code checks both code forms ("register", "pass_set") make.
void checkCodeFormLengths(const QString &type, const QString &kind, const QString &account,
    const QString &password, const QString &code)
{
    // The checks run in the order account, password, code, and the first failure decides the
    // message. Type "register" with kind "phone" looks for register_account_invalid_length, then
    // phone_invalid_length, then account_invalid_length.
    if (!hasValidAccountLength(account))
        throw TracedException(translatedFirst({ type + QStringLiteral("_account_invalid_length"),
            kind + QStringLiteral("_invalid_length"), QStringLiteral("account_invalid_length") }));
    // The password is held to the same length rule as the account name.
    if (!hasValidAccountLength(password))
        throw TracedException(translated(QStringLiteral("pass_invalid_length")));
    if (!isWholeNumber(code))
        throw TracedException(translated(QStringLiteral("verification_code_invalid")));
}
} // namespace

QCoro::Task<User> requestSignUp(ApiService &api, QString method, std::optional<QString> channel, QString code,
    QString referral, bool newsletter, QString password, std::optional<QString> name, QString ip)
{
    // The test for a missing name comes first and stops the expression, so name is not
    // dereferenced when it is unset. The uses of *name further down rely on this throw.
    if (!name || name->isEmpty() || code.isEmpty() || password.isEmpty())
        throw TracedException(translatedFirst({ method + QStringLiteral("_register_required_fields"),
            QStringLiteral("register_required_fields") }));
    if (hasForbiddenChars(*name) || hasForbiddenChars(password) || hasForbiddenChars(code)
        || hasForbiddenChars(referral))
        throw TracedException(translated(QStringLiteral("invalid_character")));
    checkCodeFormLengths(QStringLiteral("register"), method, *name, password, code);

    QJsonObject params { { QStringLiteral("name"), *name }, { QStringLiteral("password"), password } };
    // A referral made only of spaces trims to nothing, and invitation_code is then left out, not
    // sent empty.
    const QString invitation = referral.trimmed();
    if (!invitation.isEmpty())
        params.insert(QStringLiteral("invitation_code"), invitation);
    // Caps the value at kMaxSourceLength: 250 characters are cut to 200, while a shorter text goes
    // out whole.
    params.insert(QStringLiteral("src"), AppValues::installSource().left(kMaxSourceLength));
    params.insert(QStringLiteral("code"), code.trimmed());
    params.insert(QStringLiteral("type"), method);
    // The install channel stands in only when no channel was given. A channel that is set but
    // empty is sent as an empty text.
    params.insert(QStringLiteral("signupChannel"),
        channel.value_or(AppValues::installChannel()).left(kMaxSourceLength));
    params.insert(QStringLiteral("country_code"), NodeModel::detectedCountry());
    params.insert(QStringLiteral("ip"), ip);
    const DeviceContext &device = AppValues::deviceContext();
    params.insert(QStringLiteral("device_model"), device.deviceModel);
    params.insert(QStringLiteral("device_name"), device.deviceName);
    params.insert(QStringLiteral("device_os_version"), AppValues::osVersion());
    // Sent as the number 1 when chosen; otherwise the key is absent, not 0 or false.
    if (newsletter)
        params.insert(QStringLiteral("newsletter"), 1);
    ApiRequestOptions request;
    request.params = params;
    const QString path = pickApiPath(
        QStringLiteral("/light/dispatch/v2?cmd=signup_verify"), QStringLiteral("/api/v3/user/signup"));
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    // Signs in with the name as it was registered. The lambda owns a copy of method, which it
    // needs when the reply is refused.
    QCoro::Task<User> signedIn = signInAfter(api, reply, *name, password,
        [method](const QString &reason) { return signUpReasonMessage(reason, method); });
    co_return co_await std::move(signedIn);
}

QCoro::Task<User> requestPasswordChange(ApiService &api, QString code, QString password, QString name)
{
    QString account = name;
    QString kind;
    // The phone test comes first and is the only branch that changes the name, adding the prefix.
    // Anything else is an email when it is valid as one, and a user name if not. The kind found
    // here goes to the server as "type" and selects the error texts.
    if (isPhoneNumber(name)) {
        account = prefixPhoneNumber(name);
        kind = QStringLiteral("phone");
    } else {
        kind = isValidEmail(account) ? QStringLiteral("email") : QStringLiteral("username");
    }
    // The kind is worked out before this test because one of the keys contains it. The list ends
    // with the sign-up text, which serves when no password-setting text is translated.
    if (account.isEmpty() || code.isEmpty() || password.isEmpty())
        throw TracedException(translatedFirst({ QStringLiteral("user_account_pass_set_required_fields"),
            QStringLiteral("username_pass_set_required_fields"),
            QStringLiteral("email_or_phone_pass_set_required_fields"),
            kind + QStringLiteral("_pass_set_required_fields"), QStringLiteral("pass_set_required_fields"),
            QStringLiteral("register_required_fields") }));
    if (hasForbiddenChars(account) || hasForbiddenChars(password) || hasForbiddenChars(code))
        throw TracedException(translated(QStringLiteral("invalid_character")));
    checkCodeFormLengths(QStringLiteral("pass_set"), kind, account, password, code);
    QJsonObject params { { QStringLiteral("name"), account }, { QStringLiteral("password"), password },
        { QStringLiteral("code"), code.trimmed() }, { QStringLiteral("type"), kind } };
    // True only when prefixing altered a phone number; the server then also gets the number as
    // typed. For an email or user name the two are equal and the key is left out.
    if (name != account)
        params.insert(QStringLiteral("original_username"), name);
    ApiRequestOptions request;
    request.params = params;
    const QString path
        = pickApiPath(QStringLiteral("/light/dispatch/v2?cmd=change"), QStringLiteral("/api/v3/user/change"));
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    const QJsonObject reply = co_await std::move(sent);
    // The sign-in uses account, the prefixed form the password was set for, not the name as typed.
    QCoro::Task<User> signedIn = signInAfter(api, reply, account, password,
        [kind](const QString &reason) { return passwordSetReasonMessage(reason, kind); });
    co_return co_await std::move(signedIn);
}

QCoro::Task<> signUp(UserModel &model, QString method, std::optional<QString> channel, QString code,
    QString referral, bool newsletter, QString password, std::optional<QString> name,
    SignUpDoneCallback onDone, SignUpErrorCallback onError)
{
    // Read before the request is queued, so the lambda below needs no access to the model. Without
    // a VPN model the address is sent as an empty text.
    const QString ip = model.vpn() ? model.vpn()->currentIp() : QString();
    return runAccountFlow(
        model,
        [=](ApiService &api) {
            // The lambda captures by value, so the form's values stay valid however long the
            // request waits. Several neighbouring arguments are QString, and the compiler would
            // not notice two of them swapped.
            return requestSignUp(api, method, channel, code, referral, newsletter, password, name, ip);
        },
        true, std::move(onDone), std::move(onError));
}

QCoro::Task<> setPasswordWithCode(UserModel &model, QString code, QString password, QString name,
    SignUpDoneCallback onDone, SignUpErrorCallback onError)
{
    // The false marks this as an existing account, so the refresh does not flag the user as new;
    // signUp passes true in the same place.
    return runAccountFlow(
        model, [=](ApiService &api) { return requestPasswordChange(api, code, password, name); }, false,
        std::move(onDone), std::move(onError));
}
