// The sign-up endpoints over the shared account store: codes sent to a
// contact (a picture code for user names), user-name suggestions, the
// sign-up, the password setting with a code, and the signed-in user's
// contact and password changes.
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"
#include "tests/fake_service/verification_store.h"

#include <QJsonArray>

namespace {
// Runs the flows that prove a contact with a code: one request has FakeVerificationStore issue a
// code for a name or contact, and a later one must bring that code back with the same name or
// contact. Sign-up then adds an account to the shared FakeAccountStore, and the other flows change
// an existing one in place. The signed-in changes find their account through the token instead of
// a name. Scripted reasons in the verification store come before the code checks, so a test can
// force a refusal without preparing a code.
FakeAccountStore &accounts()
{
    return FakeAccountStore::instance();
}

FakeVerificationStore &codes()
{
    return FakeVerificationStore::instance();
}

// Goes through QVariant so that numbers and booleans are read as text too, such as 12 as "12"; a
// missing key gives an empty string.
QString param(const FakeRequest &request, const char *key)
{
    return request.params.value(QLatin1String(key)).toVariant().toString();
}

// The reason "-" is a marker for a failure without any "reason" key, which lets a test script that
// case through the same setters.
FakeReply failedWith(const QString &reason)
{
    QJsonObject data { { QStringLiteral("status"), QStringLiteral("fail") } };
    if (reason != QLatin1String("-"))
        data.insert(QStringLiteral("reason"), reason);
    return FakeReply::json(QJsonObject { { QStringLiteral("data"), data } });
}

// Uses the "error" form with a code, unlike failedWith, which reports under "data".
FakeReply invalidToken()
{
    return FakeReply::json(QJsonObject { { QStringLiteral("error"),
        QJsonObject { { QStringLiteral("code"), 4001 },
            { QStringLiteral("reason"), QStringLiteral("invalid token") },
            { QStringLiteral("message"), QStringLiteral("invalid token") } } } });
}

// Serves both code requests, which differ only in what they expect of the name: a sign-up needs it
// free, a password reset needs it to exist.
FakeReply sendCode(const FakeRequest &request, bool signUp)
{
    const QString name = param(request, "name");
    const QString type = param(request, "type");
    if (!codes().sendReason().isEmpty())
        return failedWith(codes().sendReason());
    FakeAccount *existing = accounts().accountByName(name);
    if (signUp && existing)
        return failedWith(QStringLiteral("already exsited"));
    if (!signUp && !existing)
        return failedWith(QStringLiteral("not found"));
    // Tested before a code is issued, so a refused request leaves the store's code for that name
    // alone.
    if (codes().overLimit(name))
        return failedWith(QStringLiteral("over limit"));
    const QString code = codes().issue(name);
    // The log shows the code in plain text; the reply carries it only as a picture, and only for
    // user names.
    qInfo().noquote() << "verification code for" << name << ":" << code;
    QJsonObject data { { QStringLiteral("status"), QStringLiteral("ok") },
        { QStringLiteral("contact"), name } };
    if (!type.isEmpty())
        data.insert(QStringLiteral("contact_type"), type);
    // The picture is sent as base64 text because JSON cannot hold raw bytes; Latin-1 is enough, as
    // base64 is plain ASCII.
    if (type == QLatin1String("username"))
        data.insert(QStringLiteral("base64_verification_image"),
            QString::fromLatin1(FakeVerificationStore::captchaPng(code).toBase64()));
    return FakeReply::json(QJsonObject { { QStringLiteral("data"), data } });
}

// Expiry is tested first, so an expired contact gets "expired code" whether or not the code itself
// is right.
std::optional<QString> codeRefusal(const QString &contact, const QString &code)
{
    if (codes().isExpired(contact))
        return QStringLiteral("expired code");
    if (!codes().matches(contact, code))
        return QStringLiteral("invalid code");
    return std::nullopt;
}

FakeReply signUp(const FakeRequest &request)
{
    // The same scripted reason also governs passwordChange, so setting it refuses both.
    if (!codes().submitReason().isEmpty())
        return failedWith(codes().submitReason());
    const QString name = param(request, "name");
    if (const auto refusal = codeRefusal(name, param(request, "code")))
        return failedWith(*refusal);
    // The name was free when the code was sent, but another sign-up may have taken it since, so it
    // is tested again here.
    if (accounts().accountByName(name))
        return failedWith(QStringLiteral("already exsited"));
    // Lives as long as the process and moves on only when a sign-up succeeds: the first account
    // gets 20001, the next 20002. A test should not count on a given uid after other sign-ups have
    // run.
    static int nextUid = 20001;
    FakeAccount account;
    account.uid = QString::number(nextUid++);
    account.name = name;
    // For any other type, such as "username", both contact fields stay as they are and only the
    // name is set.
    const QString type = param(request, "type");
    if (type == QLatin1String("email"))
        account.email = name;
    else if (type == QLatin1String("phone"))
        account.phone = name;
    account.type = QStringLiteral("free");
    account.password = param(request, "password");
    // A fixed time rather than the clock, so replies built from it do not vary between runs.
    account.init = QStringLiteral("2026-12-01 08:00:00");
    accounts().addAccount(account);
    qInfo().noquote() << "signed up:" << name;
    // No token is handed out here; the new user still has to go through the sign-in.
    return FakeReply::ok();
}

FakeReply passwordChange(const FakeRequest &request)
{
    if (!codes().submitReason().isEmpty())
        return failedWith(codes().submitReason());
    const QString name = param(request, "name");
    FakeAccount *account = accounts().accountByName(name);
    // The account is looked up before the code, so an unknown name gives "not found" whatever code
    // comes with it.
    if (!account)
        return failedWith(QStringLiteral("not found"));
    if (const auto refusal = codeRefusal(name, param(request, "code")))
        return failedWith(*refusal);
    // Writes through the pointer from the store, so the next sign-in is compared with the new
    // password.
    account->password = param(request, "password");
    return FakeReply::ok();
}

FakeReply suggestions(const FakeRequest &)
{
    if (!codes().suggestionReason().isEmpty())
        return failedWith(codes().suggestionReason());
    // Gives a success without the "username_suggestions" key, which is a different case from a key
    // holding an empty list.
    if (codes().suggestionsAbsent())
        return FakeReply::ok();
    return FakeReply::ok(
        { { QStringLiteral("username_suggestions"), QJsonArray::fromStringList(codes().suggestions()) } });
}

// Returns null for an unknown token, and callers must test for that before they touch the account.
// The pointer leads to the stored account, so changes made through it last.
FakeAccount *accountOfToken(const FakeRequest &request)
{
    const auto token = accounts().tokenByText(param(request, "token"));
    return token ? accounts().account(token->uid) : nullptr;
}

bool contactTaken(const QString &contact)
{
    return accounts().accountByName(contact) != nullptr;
}

FakeReply contactSend(const FakeRequest &request)
{
    FakeAccount *account = accountOfToken(request);
    if (!account)
        return invalidToken();
    if (!codes().changeReason().isEmpty())
        return failedWith(codes().changeReason());
    // Comes before the contact checks, so a wrong password reveals nothing about whether the
    // contact is taken.
    if (account->password != param(request, "password"))
        return failedWith(QStringLiteral("invalid password"));
    const QString contact = param(request, "contact");
    if (contactTaken(contact))
        return failedWith(QStringLiteral("already exists"));
    if (codes().overLimit(contact))
        return failedWith(QStringLiteral("over limit"));
    // The code is tied to the new contact, not to the account, so contactConfirm must be sent the
    // same contact text.
    const QString code = codes().issue(contact);
    qInfo().noquote() << "verification code for" << contact << ":" << code;
    return FakeReply::ok();
}

FakeReply contactConfirm(const FakeRequest &request)
{
    FakeAccount *account = accountOfToken(request);
    if (!account)
        return invalidToken();
    if (!codes().changeReason().isEmpty())
        return failedWith(codes().changeReason());
    if (account->password != param(request, "password"))
        return failedWith(QStringLiteral("invalid password"));
    const QString contact = param(request, "contact");
    if (!codes().matches(contact, param(request, "code")))
        return failedWith(QStringLiteral("invalid code"));
    // Repeats the test made by contactSend, since the contact may have been taken while the code
    // was on its way.
    if (contactTaken(contact))
        return failedWith(QStringLiteral("already exists"));
    // Any type other than "phone" is stored as the e-mail address, a missing type included. The
    // account's name is left unchanged.
    if (param(request, "type") == QLatin1String("phone"))
        account->phone = contact;
    else
        account->email = contact;
    return FakeReply::ok();
}

FakeReply passwordReset(const FakeRequest &request)
{
    FakeAccount *account = accountOfToken(request);
    if (!account)
        return invalidToken();
    if (!codes().changeReason().isEmpty())
        return failedWith(codes().changeReason());
    const QString password = param(request, "new_password");
    // The current password is refused as a new one, with the same reason text that a taken contact
    // gets.
    if (password == account->password)
        return failedWith(QStringLiteral("already exists"));
    account->password = password;
    return FakeReply::ok();
}

FakeReply signUpCode(const FakeRequest &request)
{
    return sendCode(request, true);
}

FakeReply passwordCode(const FakeRequest &request)
{
    return sendCode(request, false);
}

// Each legacy path below shares its handler with a v3 path, so a change to a handler shows on
// both. The suggestions and the signed-in changes are registered under v3 only.
const FakeEndpointRegistration v3SignUpCode(QStringLiteral("/api/v3/send_verification/signup"), signUpCode);
const FakeEndpointRegistration legacySignUpCode(QStringLiteral("/light/email/verifywithapp/v2"), signUpCode);
const FakeEndpointRegistration v3PasswordCode(
    QStringLiteral("/api/v3/send_verification/password_reset"), passwordCode);
const FakeEndpointRegistration legacyPasswordCode(
    QStringLiteral("/light/email/verifywithappchange/v2"), passwordCode);
const FakeEndpointRegistration v3Suggestions(QStringLiteral("/api/v3/username/suggestion"), suggestions);
const FakeEndpointRegistration v3SignUp(QStringLiteral("/api/v3/user/signup"), signUp);
const FakeEndpointRegistration legacySignUp(QStringLiteral("/light/dispatch/v2?cmd=signup_verify"), signUp);
const FakeEndpointRegistration v3Change(QStringLiteral("/api/v3/user/change"), passwordChange);
const FakeEndpointRegistration legacyChange(QStringLiteral("/light/dispatch/v2?cmd=change"), passwordChange);
const FakeEndpointRegistration v3ContactSend(
    QStringLiteral("/api/v3/users/contact/verify/send"), contactSend);
const FakeEndpointRegistration v3ContactConfirm(
    QStringLiteral("/api/v3/users/contact/verify/confirm"), contactConfirm);
const FakeEndpointRegistration v3PasswordReset(QStringLiteral("/api/v3/users/password/reset"), passwordReset);
} // namespace
