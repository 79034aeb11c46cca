/*
 * Changes the signed-in user's contact or password on the server. The request functions check
 * their input, raise a translated message at the first rule broken, and otherwise post the values
 * through send, which turns a refusal into a message by way of the reason mappers. The model-level
 * functions wrap them in an AccountRequest for runAccountRequest, so errors reach the model's
 * handler. Sending a code and resetting the password leave the model's user as it is, while
 * confirming a contact waits for other user requests and ends with a refresh.
 */
#include "account/contact_change.h"

#include "account/account_input.h"
#include "account/account_request.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"

#include <QPointer>

namespace {
// Sends and reads the reply: "error" raises, "ok" completes, else the
// mapped reason.
QCoro::Task<> send(
    ApiService &api, QString path, QJsonObject params, std::function<QString(const QString &)> map)
{
    ApiRequestOptions request;
    request.params = params;
    request.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    // The data itself is dropped; okReplyData is called for its exception when the status isn't
    // "ok".
    okReplyData(co_await std::move(sent), map);
}

// A request that completes with nothing, as the runner's value.
QCoro::Task<bool> completed(QCoro::Task<> request)
{
    // runAccountRequest stores the awaited result in a variable, which a task without a value
    // can't supply, hence the bool. An exception from the inner task passes through unchanged. The
    // task is taken by value, so this coroutine owns it until it ends.
    co_await std::move(request);
    co_return true;
}

// A request that changes nothing the model shows: a success calls
// onComplete, then onDone; a failure goes through the model's handler.
QCoro::Task<> runQuietRequest(UserModel &model, std::function<QCoro::Task<bool>(ApiService &)> send,
    ContactErrorCallback onError, std::function<void()> onComplete, std::function<void()> onDone)
{
    AccountRequest<bool> request;
    request.send = std::move(send);
    // onComplete is copied here because both outcomes need it: this lambda calls it on success,
    // and the handling options below carry it for a failure. The move into handling has to stay
    // after this copy.
    request.onDone = [onComplete, onDone](bool) {
        if (onComplete)
            onComplete();
        if (onDone)
            onDone();
    };
    request.handling.notify = false;
    request.handling.onError = std::move(onError);
    request.handling.onComplete = std::move(onComplete);
    return runAccountRequest(model, std::move(request));
}

struct Current
{
    QString token;
    std::optional<QString> contact;
};

Current currentOf(const UserModel &model, const QString &kind)
{
    Current current;
    // Without a user the token stays empty and the contact unset, which also turns off the "same
    // as current" check in the request functions.
    if (const auto &user = model.user()) {
        current.token = user->token;
        current.contact = kind == QLatin1String("phone") ? user->phone : user->email;
    }
    return current;
}
} // namespace

QString contactReasonMessage(const QString &reason, const QString &kind, bool confirmation)
{
    // Only the confirmation step translates "invalid code"; while a code is being requested, that
    // reason falls through and is returned as it came.
    if (reason == QLatin1String("invalid code") && confirmation)
        return translated(QStringLiteral("verification_code_invalid"));
    // The spellings are compared exactly with what the reply contains, so the odd one must stay as
    // it is. For kind "email" the keys tried are "email_exist" and then "account_exist".
    if (isOneOf(reason, { "already exsited", "already existed", "already exists" }))
        return translatedFirst({ kind + QStringLiteral("_exist"), QStringLiteral("account_exist") });
    if (isOneOf(reason, { "not found", "not found email", "not found phone", "not found username" }))
        return translatedFirst({ kind + QStringLiteral("_not_found"), QStringLiteral("account_not_found") });
    if (isOneOf(reason, { "invalid email", "invalid phone", "invalid username" }))
        return translatedFirst(
            { kind + QStringLiteral("_not_accepted"), QStringLiteral("account_not_accepted") });
    if (reason == QLatin1String("invalid password"))
        return translated(QStringLiteral("password_invalid"));
    // Time-outs are mapped only for the request that sends a code. The same reason during
    // confirmation reaches the user untranslated.
    if (!confirmation
        && isOneOf(reason,
            { "email server timeout", "phone server timeout", "sms server timeout", "server timeout",
                "timeout" }))
        return translatedFirst({ kind + QStringLiteral("_verification_server_timeout"),
            QStringLiteral("verification_server_timeout") });
    // An unlisted reason becomes the message itself, so a new server reason is shown without a
    // change here.
    return reason;
}

QString passwordResetReasonMessage(const QString &reason)
{
    if (reason == QLatin1String("invalid password"))
        return translated(QStringLiteral("password_invalid"));
    // For a password, "already exists" means that the new one equals the old one, so it gets its
    // own message instead of the account one.
    if (isOneOf(reason, { "already exsited", "already existed", "already exists" }))
        return translated(QStringLiteral("pass_new_same_msg"));
    return reason;
}

QCoro::Task<> requestContactCode(ApiService &api, std::optional<QString> contact,
    std::optional<QString> confirm, std::optional<QString> currentContact, QString kind, QString password,
    QString token)
{
    // The checks run in a fixed order and the first failure decides the message, before anything
    // is sent. The presence test must stay first, because the later ones dereference contact.
    if (!contact || contact->isEmpty() || password.isEmpty())
        throw TracedException(translatedFirst({ kind + QStringLiteral("_update_code_required_fields"),
            QStringLiteral("update_code_required_fields"), kind + QStringLiteral("_update_required_fields"),
            QStringLiteral("update_required_fields") }));
    if (hasForbiddenChars(*contact) || hasForbiddenChars(password))
        throw TracedException(translated(QStringLiteral("invalid_character")));
    if (kind == QLatin1String("email")) {
        if (!isValidEmail(contact))
            throw TracedException(translated(kind + QStringLiteral("_invalid")));
        // An unset confirm differs from every contact, so an e-mail change without the repeated
        // address ends here. A phone change never looks at confirm.
        if (*contact != confirm)
            throw TracedException(translated(QStringLiteral("email_mismatch")));
    }
    // Only the contact is measured; the current password just has to be present and free of
    // forbidden characters. A contact of 5 characters is refused, one of 6 passes.
    if (!hasValidAccountLength(*contact))
        throw TracedException(translatedFirst(
            { kind + QStringLiteral("_invalid_length"), QStringLiteral("account_invalid_length") }));
    // Compares the text exactly as given, without normalizing either side. With no current contact
    // known, any contact counts as new.
    if (currentContact && *contact == *currentContact)
        throw TracedException(translated(kind + QStringLiteral("_new_same_msg")));
    const QJsonObject params { { QStringLiteral("type"), kind }, { QStringLiteral("contact"), *contact },
        { QStringLiteral("password"), password }, { QStringLiteral("token"), token } };
    // The mapper captures kind by value because it is called only after the reply has arrived.
    QCoro::Task<> sent = send(api, QStringLiteral("/api/v3/users/contact/verify/send"), params,
        [kind](const QString &reason) { return contactReasonMessage(reason, kind, false); });
    co_await std::move(sent);
}

QCoro::Task<> requestContactConfirm(ApiService &api, QString code, std::optional<QString> contact,
    std::optional<QString> currentContact, QString kind, QString password, QString token)
{
    if (!contact || contact->isEmpty() || code.isEmpty() || password.isEmpty())
        throw TracedException(translatedFirst(
            { kind + QStringLiteral("_update_required_fields"), QStringLiteral("update_required_fields") }));
    if (hasForbiddenChars(*contact) || hasForbiddenChars(password) || hasForbiddenChars(code))
        throw TracedException(translated(QStringLiteral("invalid_character")));
    // The contact is checked again because this step receives it separately from the code request.
    // The repeated address is not asked for a second time.
    if (kind == QLatin1String("email") && !isValidEmail(contact))
        throw TracedException(translated(kind + QStringLiteral("_invalid")));
    if (!hasValidAccountLength(*contact))
        throw TracedException(translatedFirst(
            { kind + QStringLiteral("_invalid_length"), QStringLiteral("account_invalid_length") }));
    if (currentContact && *contact == *currentContact)
        throw TracedException(translated(kind + QStringLiteral("_new_same_msg")));
    // A code that isn't a whole number gets the same message as a code the server refuses, but
    // without a request.
    if (!isWholeNumber(code))
        throw TracedException(translated(QStringLiteral("verification_code_invalid")));
    const QJsonObject params { { QStringLiteral("type"), kind }, { QStringLiteral("contact"), *contact },
        { QStringLiteral("code"), code }, { QStringLiteral("password"), password },
        { QStringLiteral("token"), token } };
    QCoro::Task<> sent = send(api, QStringLiteral("/api/v3/users/contact/verify/confirm"), params,
        [kind](const QString &reason) { return contactReasonMessage(reason, kind, true); });
    co_await std::move(sent);
}

QCoro::Task<> requestPasswordReset(ApiService &api, QString newPassword, QString token)
{
    if (newPassword.isEmpty())
        throw TracedException(translatedFirst(
            { QStringLiteral("pass_update_required_fields"), QStringLiteral("update_required_fields") }));
    if (hasForbiddenChars(newPassword))
        throw TracedException(translated(QStringLiteral("invalid_character")));
    // The 6 to 32 character rule applies to the new password, so 33 characters are refused here.
    if (!hasValidAccountLength(newPassword))
        throw TracedException(translated(QStringLiteral("pass_invalid_length")));
    const QJsonObject params { { QStringLiteral("new_password"), newPassword },
        { QStringLiteral("token"), token } };
    QCoro::Task<> sent
        = send(api, QStringLiteral("/api/v3/users/password/reset"), params, passwordResetReasonMessage);
    co_await std::move(sent);
}

QCoro::Task<> sendContactCode(UserModel &model, std::optional<QString> contact, QString kind,
    ContactErrorCallback onError, std::function<void()> onComplete, QString password,
    std::function<void()> onDone, std::optional<QString> confirm)
{
    // Token and current contact are taken at the moment of the call. This flow sets no refresh, so
    // the runner doesn't wait for other user requests before sending.
    const Current current = currentOf(model, kind);
    return runQuietRequest(
        model,
        [=](ApiService &api) {
            // The lambda is not a coroutine itself: it passes copies of its captures to
            // requestContactCode, whose parameters keep them alive across the request.
            return completed(
                requestContactCode(api, contact, confirm, current.contact, kind, password, current.token));
        },
        std::move(onError), std::move(onComplete), std::move(onDone));
}

QCoro::Task<> confirmContactChange(UserModel &model, QString code, std::optional<QString> contact,
    QString kind, ContactErrorCallback onError, std::function<void()> onComplete, QString password,
    std::function<void(const std::optional<User> &)> onDone)
{
    // The current contact is read once the wait for another user request is over.
    QPointer<UserModel> users(&model);
    AccountRequest<bool> request;
    request.send = [=](ApiService &api) {
        // The runner calls this after its wait, so a token renewed by the request it waited for is
        // the one sent. Reading it outside the lambda could send the older token.
        const Current current = users ? currentOf(*users, kind) : Current {};
        return completed(
            requestContactConfirm(api, code, contact, current.contact, kind, password, current.token));
    };
    // Once the server has accepted the code, the callbacks travel with the refresh, so onDone
    // receives the refreshed user. Failures before that point go through handling instead. These
    // captures are copies and must be made before onError and onComplete are moved below.
    request.refresh = [onComplete, onDone, onError](bool) {
        UserRefreshOptions refresh;
        refresh.onComplete = onComplete;
        refresh.onDone = onDone;
        refresh.onError = onError;
        return refresh;
    };
    request.handling.onError = std::move(onError);
    request.handling.onComplete = std::move(onComplete);
    return runAccountRequest(model, std::move(request));
}

QCoro::Task<> resetPassword(UserModel &model, ContactErrorCallback onError, QString password,
    std::function<void()> onComplete, std::function<void()> onDone)
{
    // The token is copied out at once, so the lambda needs no access to the model later.
    const QString token = model.user() ? model.user()->token : QString();
    return runQuietRequest(
        model, [=](ApiService &api) { return completed(requestPasswordReset(api, password, token)); },
        std::move(onError), std::move(onComplete), std::move(onDone));
}
