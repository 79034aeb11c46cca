// The sign-in endpoints over the shared account store: the device-limit
// check, the sign-in itself and the account deletion.
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace {
// Decides sign-ins against the shared FakeAccountStore, where accounts, tokens and scripted
// refusals live. The limit check and the sign-in run the same credential test and the same count
// of tokens, so they agree as long as the store does not change between them. The check only
// reports, and lists the devices of a full account; the sign-in can then take one of those tokens
// as "tid", drop it and add a new one. Deletion needs a token that belongs to the named uid.
FakeAccountStore &store()
{
    return FakeAccountStore::instance();
}

QString param(const FakeRequest &request, const char *key)
{
    return request.params.value(QLatin1String(key)).toVariant().toString();
}

// A refusal of the name and password, or none when they are right.
std::optional<QString> credentialRefusal(const FakeRequest &request, FakeAccount **out)
{
    // out is written only on success, so callers must return on a refusal before they use their
    // account pointer, which is still null then.
    const QString name = param(request, "name");
    // A scripted reason wins over the real checks, so it applies even to a right password or to a
    // name without an account.
    const QString scripted = store().signInReason(name);
    if (!scripted.isEmpty())
        return scripted;
    FakeAccount *account = store().accountByName(name);
    if (!account)
        return QStringLiteral("not found");
    // An account with an empty password is refused even when the request sends an empty one too.
    if (account->password.isEmpty() || account->password != param(request, "password"))
        return QStringLiteral("invalid user or password");
    *out = account;
    return std::nullopt;
}

// A limit of zero or less means no limit. With a limit of 2, one token leaves room and two tokens
// count as full, since the test is made before a new token is added.
bool atLimit(const FakeAccount &account)
{
    return account.deviceLimit > 0 && store().tokensOf(account.uid).size() >= account.deviceLimit;
}

QJsonObject failed(const QString &reason)
{
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("fail") },
        { QStringLiteral("reason"), reason } };
}

FakeReply deviceLimitCheck(const FakeRequest &request)
{
    FakeAccount *account = nullptr;
    if (const auto refusal = credentialRefusal(request, &account)) {
        QJsonObject data = failed(*refusal);
        // A scripted "invalid link" of a known account lists its devices.
        if (*refusal == QLatin1String("invalid link"))
            if (FakeAccount *named = store().accountByName(param(request, "name")))
                data.insert(QStringLiteral("tokens"), store().tokenList(named->uid));
        return FakeReply::json(QJsonObject { { QStringLiteral("data"), data } });
    }
    // The right password on a full account gives the same reason as the scripted case above,
    // together with the tokens to choose from.
    if (atLimit(*account)) {
        QJsonObject data = failed(QStringLiteral("invalid link"));
        data.insert(QStringLiteral("tokens"), store().tokenList(account->uid));
        return FakeReply::json(QJsonObject { { QStringLiteral("data"), data } });
    }
    return FakeReply::ok();
}

FakeReply signIn(const FakeRequest &request)
{
    FakeAccount *account = nullptr;
    if (const auto refusal = credentialRefusal(request, &account))
        return FakeReply::json(QJsonObject { { QStringLiteral("data"), failed(*refusal) } });
    // The old token goes before the limit is tested; the other way round a full account could
    // never swap a device. With a limit of 3 and 3 tokens, removing one leaves 2 and the sign-in
    // passes.
    const QString tid = param(request, "tid");
    if (!tid.isEmpty())
        store().removeToken(tid.toLongLong());
    // Unlike deviceLimitCheck, this refusal carries no device list, so a client gets the list from
    // the check.
    if (atLimit(*account))
        return FakeReply::json(
            QJsonObject { { QStringLiteral("data"), failed(QStringLiteral("invalid link")) } });
    // The random number keeps two sign-ins of one uid apart, as the token text is what later
    // requests are looked up by.
    const QString token
        = QStringLiteral("tok-%1-%2").arg(account->uid).arg(QRandomGenerator::global()->generate());
    const qint64 id = store().addToken(account->uid, token, param(request, "device_id"));
    QJsonObject data { { QStringLiteral("status"), QStringLiteral("ok") },
        { QStringLiteral("user"), store().userMap(*account) },
        { QStringLiteral("token"),
            QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("token"), token } } } };
    FakeReply reply = FakeReply::json(QJsonObject { { QStringLiteral("data"), data } });
    // The delay is set per uid and holds back only a successful sign-in.
    reply.delayMs = store().delayOf(account->uid);
    return reply;
}

FakeReply accountDelete(const FakeRequest &request)
{
    const auto token = store().tokenByText(param(request, "token"));
    // A token of another account is answered just like an unknown one. These refusals go under
    // "error" with a code, not under "data" as in the sign-in.
    if (!token || token->uid != param(request, "uid"))
        return FakeReply::json(QJsonObject { { QStringLiteral("error"),
            QJsonObject { { QStringLiteral("code"), 4001 },
                { QStringLiteral("reason"), QStringLiteral("invalid token") },
                { QStringLiteral("message"), QStringLiteral("invalid token") } } } });
    // A scripted refusal is reached only with a valid token, and its text becomes the message
    // while the reason stays "refused".
    if (!store().deletionRefusal().isEmpty())
        return FakeReply::json(QJsonObject { { QStringLiteral("error"),
            QJsonObject { { QStringLiteral("code"), 4002 },
                { QStringLiteral("reason"), QStringLiteral("refused") },
                { QStringLiteral("message"), store().deletionRefusal() } } } });
    store().removeAccount(token->uid);
    return FakeReply::ok();
}

// The names known for the device of the request, some masked.
FakeReply contactNames(const FakeRequest &)
{
    // The scripted reason replaces the list of names; the request itself is not read.
    if (!store().deviceNamesReason().isEmpty())
        return FakeReply::json(
            QJsonObject { { QStringLiteral("data"), failed(store().deviceNamesReason()) } });
    return FakeReply::ok(
        { { QStringLiteral("usernames"), QJsonArray::fromStringList(store().deviceNames()) } });
}

const FakeEndpointRegistration v3ContactNames(QStringLiteral("/api/v3/users/contact/get"), contactNames);
const FakeEndpointRegistration v3Delete(QStringLiteral("/api/v3/user/delete"), accountDelete);
const FakeEndpointRegistration legacyDelete(QStringLiteral("/api/app/user/delete"), accountDelete);
const FakeEndpointRegistration v3Check(QStringLiteral("/api/v3/user/check-device-limit"), deviceLimitCheck);
// The command is part of the registered key, which lets this path and the legacy sign-in share
// "/light/dispatch/v2".
const FakeEndpointRegistration legacyCheck(
    QStringLiteral("/light/dispatch/v2?cmd=catuser"), deviceLimitCheck);
const FakeEndpointRegistration v3SignIn(QStringLiteral("/api/v3/user/signin"), signIn);
const FakeEndpointRegistration legacySignIn(QStringLiteral("/light/dispatch/v2?cmd=signin"), signIn);

} // namespace
