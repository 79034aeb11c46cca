/*
 * Sends sign-up and password-reset codes, fetches name suggestions and turns refusal reasons into
 * translated messages. A page calls sendCodeOfPage, which goes through sendVerificationCode and
 * the account request to requestVerificationCode; there the input is checked before anything is
 * sent. Replies travel back through callbacks, and a captcha image in one is kept in a
 * process-wide table under the name it was asked for.
 */
#include "account/verification_code.h"

#include "account/account_input.h"
#include "account/account_request.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/traced_exception.h"

#include <QJsonArray>

QString verificationReasonMessage(const QString &reason, const QString &mode, const QString &method)
{
    // Keys run from the most specific to the most general. Mode "register", method "email" and
    // reason "not found" give register_account_not_found, email_not_found, account_not_found.
    auto keys = [&](const QString &suffix) {
        return QStringList { mode + QStringLiteral("_account_") + suffix, method + QLatin1Char('_') + suffix,
            QStringLiteral("account_") + suffix };
    };
    // These texts are compared with the reason exactly as written, so the odd spelling must stay.
    if (isOneOf(reason, { "already exsited", "already existed", "already exists" }))
        return translatedFirst(keys(QStringLiteral("exist")));
    if (isOneOf(reason, { "not found", "not found email", "not found phone", "not found username" }))
        return translatedFirst(keys(QStringLiteral("not_found")));
    if (reason == QLatin1String("not found contact"))
        return translatedFirst(keys(QStringLiteral("contact_not_found")));
    if (isOneOf(reason,
            { "invalid email", "invalid phone", "invalid username", "not active user",
                "suspicious activity" })) {
        // The narrower texts go in front and not_accepted stays as the fallback: "not active user"
        // tries three inactive keys and then three not_accepted ones, while "invalid email" has
        // only the latter.
        QStringList list;
        if (reason == QLatin1String("suspicious activity"))
            list << keys(QStringLiteral("suspicious_activity"));
        if (reason == QLatin1String("not active user"))
            list << keys(QStringLiteral("inactive"));
        list << keys(QStringLiteral("not_accepted"));
        return translatedFirst(list);
    }
    if (isOneOf(reason,
            { "email server timeout", "phone server timeout", "sms server timeout", "server timeout",
                "timeout" }))
        return translatedFirst({ mode + QStringLiteral("_verification_server_timeout"),
            method + QStringLiteral("_verification_server_timeout"),
            QStringLiteral("verification_server_timeout") });
    // A reason not listed above becomes the message itself, untranslated.
    return reason;
}

QCoro::Task<QJsonObject> requestVerificationCode(ApiService &api, std::optional<QString> method,
    std::optional<bool> resend, QString mode, std::optional<QString> name)
{
    if (mode != QLatin1String("register") && mode != QLatin1String("pass_set"))
        mode = QStringLiteral("register");
    const bool phone = isPhoneNumber(name);
    // Only a password reset sends a phone number with its prefix; a sign-up sends it as typed. All
    // checks below apply to this form, not to the name passed in.
    const std::optional<QString> account = (mode == QLatin1String("pass_set") && phone && name)
        ? std::optional(prefixPhoneNumber(*name))
        : name;
    if (!method)
        method = phone ? QStringLiteral("phone")
                       : (isValidEmail(account) ? QStringLiteral("email") : QStringLiteral("username"));
    const QString kind = *method;
    // The first check that fails decides the message, and its throw reaches the awaiting caller
    // before any request is made. A method given by the caller is held against the account only
    // when it is "email".
    if (!account || account->isEmpty() || (kind == QLatin1String("email") && !isValidEmail(account)))
        throw TracedException(translatedFirst({ mode + QStringLiteral("_account_invalid"),
            kind + QStringLiteral("_invalid"), QStringLiteral("account_invalid") }));
    if (hasForbiddenChars(*account))
        throw TracedException(LocaleModel::instance().translate(QStringLiteral("invalid_character")));
    if (!hasValidAccountLength(*account))
        throw TracedException(translatedFirst({ mode + QStringLiteral("_account_invalid_length"),
            kind + QStringLiteral("_invalid_length"), QStringLiteral("account_invalid_length") }));
    const bool signUp = mode == QLatin1String("register");
    const QString path = pickApiPath(signUp ? QStringLiteral("/light/email/verifywithapp/v2")
                                            : QStringLiteral("/light/email/verifywithappchange/v2"),
        signUp ? QStringLiteral("/api/v3/send_verification/signup")
               : QStringLiteral("/api/v3/send_verification/password_reset"));
    QJsonObject params { { QStringLiteral("name"), *account }, { QStringLiteral("type"), kind },
        { QStringLiteral("resend"), resend.value_or(false) } };
    // Sent only when prefixing changed the number, so the server gets the typed form as well.
    if (name && *account != *name)
        params.insert(QStringLiteral("original_username"), *name);
    ApiRequestOptions request;
    request.params = params;
    QCoro::Task<QJsonObject> sent = api.request(path, request);
    co_return okReplyData(co_await std::move(sent),
        [mode, kind](const QString &reason) { return verificationReasonMessage(reason, mode, kind); });
}

QCoro::Task<QStringList> requestUsernameSuggestions(ApiService &api)
{
    ApiRequestOptions request;
    request.protocol = QStringLiteral("post");
    QCoro::Task<QJsonObject> sent = api.request(QStringLiteral("/api/v3/username/suggestion"), request);
    const QJsonObject data
        = okReplyData(co_await std::move(sent), [](const QString &reason) { return reason; });
    QStringList names;
    // Unlike the device's user names, entries that are not strings are not skipped here but go
    // through jsonText.
    for (const QJsonValue &entry : data.value(QStringLiteral("username_suggestions")).toArray())
        names << jsonText(entry);
    co_return names;
}

QHash<QString, QString> &captchaImages()
{
    static QHash<QString, QString> images;
    return images;
}

QCoro::Task<> sendVerificationCode(UserModel &model, std::optional<QString> name, QString mode,
    std::optional<QString> method, bool resend, std::function<void(const QJsonObject &)> onDone,
    VerificationErrorCallback onError)
{
    AccountRequest<QJsonObject> request;
    request.send = [=](ApiService &api) { return requestVerificationCode(api, method, resend, mode, name); };
    request.onDone = [name, onDone](const QJsonObject &data) {
        // Stored before onDone runs, so the callback can already look the image up. The key is the
        // name as passed in, not the prefixed number; a reply without an image leaves the table as
        // it is.
        const QString image = jsonText(data.value(QStringLiteral("base64_verification_image")));
        if (!image.isEmpty() && name)
            captchaImages().insert(*name, image);
        if (onDone)
            onDone(data);
    };
    request.handling.notify = false;
    request.handling.onError = std::move(onError);
    return runAccountRequest(model, std::move(request));
}

QCoro::Task<> fetchUsernameSuggestions(
    UserModel &model, std::function<void(const QStringList &)> onDone, VerificationErrorCallback onError)
{
    AccountRequest<QStringList> request;
    request.send = [](ApiService &api) { return requestUsernameSuggestions(api); };
    request.onDone = std::move(onDone);
    request.handling.notify = false;
    request.handling.onError = std::move(onError);
    return runAccountRequest(model, std::move(request));
}

QString replyContactType(const QJsonObject &reply, const QString &method)
{
    const QString contact = jsonText(reply.value(QStringLiteral("contact")));
    QString type = jsonText(reply.value(QStringLiteral("contact_type")));
    // A type stated by the server wins, then the method if there is no contact. Otherwise the
    // contact decides: an e-mail address gives "email" even if the method was "username".
    if (!type.isEmpty())
        return type;
    if (contact.isEmpty())
        return method;
    if (isPhoneNumber(contact))
        return QStringLiteral("phone");
    return isValidEmail(contact) ? QStringLiteral("email") : QStringLiteral("username");
}

QCoro::Task<CodeSendOutcome> sendCodeOfPage(
    UserModel &model, std::optional<QString> contact, QString mode, QString method, bool resend)
{
    CodeSendOutcome outcome;
    // Outside sign-up the page's method is left out, and requestVerificationCode works it out from
    // the contact.
    const std::optional<QString> sentMethod
        = mode == QLatin1String("register") ? std::optional(method) : std::nullopt;
    // Turns the two callbacks into one returned value. They write to outcome by reference, which
    // holds because it lives in this coroutine's frame and the send is awaited before the return.
    // If neither runs, outcome goes back as constructed.
    QCoro::Task<> sent = sendVerificationCode(
        model, std::move(contact), mode, sentMethod, resend,
        [&outcome](const QJsonObject &data) { outcome.reply = data; },
        [&outcome](std::exception_ptr error) {
            outcome.failure = error;
            outcome.failed = true;
        });
    co_await std::move(sent);
    co_return outcome;
}
