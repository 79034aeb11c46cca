// The account endpoints over the shared account store: user state, token
// removal, the entitlement list, one order, and the device registration.
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"
#include "tests/fake_service/store_orders.h"

#include <QDateTime>

namespace {
// The handlers and the demo setup below all work on this one instance, so a token removed by one
// request is gone for the next. Orders made by a pay request live in FakeStore instead.
FakeAccountStore &store()
{
    return FakeAccountStore::instance();
}

// The delay is set per account, so a reply can be delayed only once the account is known; the
// "invalid token" replies for unknown tokens go out without it. Any delay already set on the reply
// is overwritten.
FakeReply delayed(FakeReply reply, const QString &uid)
{
    reply.delayMs = store().delayOf(uid);
    return reply;
}

// This failure has a different shape from FakeReply::fail or withStatus: one "error" object with
// code, reason and message, and no "status" added here. The message is separate from the reason so
// that a script can supply its own text.
FakeReply errorEnvelope(const QString &reason, const QString &message)
{
    return FakeReply::json(QJsonObject { { QStringLiteral("error"),
        QJsonObject { { QStringLiteral("code"), 4001 }, { QStringLiteral("reason"), reason },
            { QStringLiteral("message"), message } } } });
}

// The account of the request's token, or none.
FakeAccount *accountOf(const FakeRequest &request, std::optional<FakeDeviceToken> *tokenOut = nullptr)
{
    // The caller gets its own copy of the token, which stays usable after the store drops the
    // entry; tokenDelete depends on that. A non-null account implies that the token was found, so
    // callers may dereference it after checking the account alone.
    const auto token = store().tokenByText(request.params.value(QStringLiteral("token")).toString());
    if (tokenOut)
        *tokenOut = token;
    return token ? store().account(token->uid) : nullptr;
}

// The "tokens" key is added only on request. The list is taken from the store at this moment, so
// any change that should show in the reply has to be made before the call.
QJsonObject userReply(const FakeAccount &account, const FakeDeviceToken &token, bool devices)
{
    QJsonObject reply { { QStringLiteral("user"), store().userMap(account) },
        { QStringLiteral("token"),
            QJsonObject { { QStringLiteral("id"), token.id }, { QStringLiteral("token"), token.token } } } };
    if (devices)
        reply.insert(QStringLiteral("tokens"), store().tokenList(account.uid));
    return reply;
}

// Without a reason the key is left out altogether, which is how the FailWithoutReason script
// differs from the other failures. The reply is taken by value, so the caller's body stays as it
// was.
QJsonObject withStatus(QJsonObject reply, const QString &status, const std::optional<QString> &reason = {})
{
    reply.insert(QStringLiteral("status"), status);
    if (reason)
        reply.insert(QStringLiteral("reason"), *reason);
    return reply;
}

// Answers with the account's state as its script wants it. The time, traffic and user failures
// still carry the full user and token next to the failed status, while InvalidToken and
// ErrorEnvelope send no user data at all.
FakeReply userStatus(const FakeRequest &request)
{
    std::optional<FakeDeviceToken> token;
    FakeAccount *account = accountOf(request, &token);
    if (!account)
        return FakeReply::fail(QStringLiteral("invalid token"));
    // Going through QVariant accepts a JSON boolean as well as text: "false", "0" and empty text
    // count as false, and so does an absent parameter.
    const bool devices = request.params.value(QStringLiteral("devices")).toVariant().toBool();
    const QJsonObject body = userReply(*account, *token, devices);
    const QString uid = account->uid;
    switch (store().statusScript(uid)) {
    case FakeStatusScript::Ok:
        return delayed(FakeReply::json(withStatus(body, QStringLiteral("ok"))), uid);
    case FakeStatusScript::NotTime:
        return delayed(
            FakeReply::json(withStatus(body, QStringLiteral("fail"), QStringLiteral("not time"))), uid);
    case FakeStatusScript::NotFlow:
        return delayed(
            FakeReply::json(withStatus(body, QStringLiteral("fail"), QStringLiteral("not flow"))), uid);
    case FakeStatusScript::InvalidToken:
        // The token is known to the store at this point; the script refuses it all the same, so a
        // client can be shown a session that ends on the server's side.
        return delayed(FakeReply::fail(QStringLiteral("invalid token")), uid);
    case FakeStatusScript::InvalidUser:
        return delayed(
            FakeReply::json(withStatus(body, QStringLiteral("fail"), QStringLiteral("invalid user"))), uid);
    case FakeStatusScript::FailWithoutReason:
        return delayed(FakeReply::json(withStatus(body, QStringLiteral("fail"))), uid);
    case FakeStatusScript::ErrorEnvelope:
        return delayed(errorEnvelope(QStringLiteral("server refused"), store().errorMessage(uid)), uid);
    }
    // The switch has no default, so this is reached only by a script value that no case lists.
    return FakeReply::fail(QStringLiteral("unknown script"));
}

// The request's own token says whose account it is, and "tid" says which token goes. They may be
// the same one, which signs the calling device out.
FakeReply tokenDelete(const FakeRequest &request)
{
    std::optional<FakeDeviceToken> token;
    FakeAccount *account = accountOf(request, &token);
    if (!account)
        return errorEnvelope(QStringLiteral("invalid token"), QStringLiteral("invalid token"));
    // The id may come as a number or as text; text that is no number becomes 0.
    const qint64 tid = request.params.value(QStringLiteral("tid")).toVariant().toLongLong();
    // The removal comes before the reply is built, so the "tokens" list no longer has the removed
    // device.
    store().removeToken(tid);
    const QString uid = account->uid;
    // The account's own device may have been the one removed.
    const bool stillValid = store().tokenByText(token->token).has_value();
    // The body is built from the copied token and so would still name it after its removal. That
    // is why the key is taken out again when the store no longer knows the token.
    QJsonObject body = withStatus(userReply(*account, *token, true), QStringLiteral("ok"));
    if (!stillValid)
        body.remove(QStringLiteral("token"));
    return delayed(FakeReply::json(body), uid);
}

// Returns the account's list just as it is stored, with no filtering by state. The status script
// is not consulted, so a user whose status fails can still list orders.
FakeReply accessList(const FakeRequest &request)
{
    FakeAccount *account = accountOf(request);
    if (!account)
        return FakeReply::fail(QStringLiteral("invalid token"));
    return delayed(FakeReply::ok({ { QStringLiteral("accesses"), account->accesses } }), account->uid);
}

// An order the pay request made, in its scripted state.
FakeReply scriptedOrder(FakeOrder &order)
{
    // Counted before the state is chosen, and through a reference, so the count lasts from one
    // poll to the next. With paidAfter at 2, queries 1 and 2 answer "paying" and query 3 answers
    // "enable"; with 0 the first one is already "enable".
    ++order.queries;
    QString state;
    switch (order.script) {
    case FakeOrderScript::PaidAfter:
        state = order.queries > order.paidAfter ? QStringLiteral("enable") : QStringLiteral("paying");
        break;
    case FakeOrderScript::EnableCapital:
        // The same state in another letter case, for clients that must not compare it exactly.
        state = QStringLiteral("Enable");
        break;
    case FakeOrderScript::Timeout:
        state = QStringLiteral("timeout");
        break;
    case FakeOrderScript::Disable:
        state = QStringLiteral("disable");
        break;
    case FakeOrderScript::Never:
        state = QStringLiteral("paying");
        break;
    // This case and NoOrder return from inside the switch, because neither has an order to show:
    // one is a failed reply, the other a successful one without the "access" key. Each must set
    // the order's delay itself.
    case FakeOrderScript::Failing: {
        FakeReply failed = FakeReply::fail(QStringLiteral("system busy"));
        failed.delayMs = order.delayMs;
        return failed;
    }
    case FakeOrderScript::NoOrder: {
        FakeReply empty = FakeReply::ok();
        empty.delayMs = order.delayMs;
        return empty;
    }
    }
    FakeReply reply = FakeReply::ok({ { QStringLiteral("access"),
        QJsonObject { { QStringLiteral("oid"), order.oid }, { QStringLiteral("state"), state },
            { QStringLiteral("type"), QStringLiteral("regular") }, { QStringLiteral("link"), 2 } } } });
    // The delay here belongs to the order and not to the account, so the polling of one order can
    // be slowed down alone.
    reply.delayMs = order.delayMs;
    return reply;
}

FakeReply orderAccess(const FakeRequest &request)
{
    FakeAccount *account = accountOf(request);
    if (!account)
        return FakeReply::fail(QStringLiteral("invalid token"));
    const QString oid = request.params.value(QStringLiteral("oid")).toVariant().toString();
    // Orders from the pay request come first, ahead of an entry of the account with the same oid.
    // The contains check matters: looking up a missing key with [] would create an order. The
    // reference is needed so that scriptedOrder can count its queries.
    if (FakeStore::instance().orders.contains(oid))
        return scriptedOrder(FakeStore::instance().orders[oid]);
    QJsonObject entries;
    for (const QJsonValue &entry : account->accesses) {
        // Both ids are compared as text, so an oid stored as a number matches too. The loop does
        // not stop at a match, so with duplicate ids the last entry is the one returned.
        if (entry.toObject().value(QStringLiteral("oid")).toVariant().toString() == oid)
            entries.insert(QStringLiteral("access"), entry);
    }
    if (!entries.contains(QStringLiteral("access")))
        return FakeReply::fail(QStringLiteral("order not found"));
    // Turned to text, a JSON true and the word "true" both pass. Other values, "1" among them, do
    // not, unlike the "devices" flag of userStatus.
    if (request.params.value(QStringLiteral("include_upgrade_access")).toVariant().toString()
            == QLatin1String("true")
        && account->upgrades.contains(oid))
        entries.insert(QStringLiteral("upgrade_access"), account->upgrades.value(oid));
    return delayed(FakeReply::ok(entries), account->uid);
}

FakeReply deviceRegister(const FakeRequest &request)
{
    // The parameters are recorded before the failure check, so a refused attempt can be counted as
    // well. No token is asked for, and no account delay applies.
    store().registrations().append(request.params);
    if (store().registrationFails())
        return errorEnvelope(QStringLiteral("register failed"), QStringLiteral("Registration failed"));
    return FakeReply::ok();
}

// Makes an order of the account current: the full user reply of the
// switched account, as the script of the store wants it.
FakeReply planSwitch(const FakeRequest &request)
{
    std::optional<FakeDeviceToken> token;
    FakeAccount *account = accountOf(request, &token);
    if (!account)
        return FakeReply::fail(QStringLiteral("invalid token"));
    const QString oid = request.params.value(QStringLiteral("oid")).toVariant().toString();
    // The script is one setting for the whole store and not per account, unlike the status script.
    const FakeSwitchScript script = FakeStore::instance().planSwitch;
    // Checked before the account is changed, so a refused switch leaves the current order as it
    // was.
    if (script == FakeSwitchScript::Fail)
        return FakeReply::fail(QStringLiteral("order not switchable"));
    // Set before the body is built, so that the user map describes the account after the switch.
    // The NoToken and NotTime scripts also come past this line: their replies differ, but the
    // order has changed.
    account->oid = oid;
    QJsonObject body = userReply(*account, *token, true);
    // Only the key is dropped; the reply still ends as "ok" below, which gives a client a
    // successful switch without a token to take over.
    if (script == FakeSwitchScript::NoToken)
        body.remove(QStringLiteral("token"));
    if (script == FakeSwitchScript::NotTime)
        return delayed(FakeReply::json(withStatus(body, QStringLiteral("fail"), QStringLiteral("not time"))),
            account->uid);
    return delayed(FakeReply::json(withStatus(body, QStringLiteral("ok"))), account->uid);
}

// Nothing refers to these names: constructing the objects is what ties a path to its handler. Each
// handler is entered under a newer and an older path, so both forms give the same answer from the
// same data.
const FakeEndpointRegistration v3Switch(QStringLiteral("/api/v3/user/plan/switch"), planSwitch);
const FakeEndpointRegistration legacySwitch(QStringLiteral("/api/app/user_plan/switch"), planSwitch);
const FakeEndpointRegistration v3Status(QStringLiteral("/api/v3/user/get"), userStatus);
// The command is part of the registered path. The status and accesses entries share the rest of it
// and differ only in "cmd".
const FakeEndpointRegistration legacyStatus(QStringLiteral("/light/dispatch/v2?cmd=status"), userStatus);
const FakeEndpointRegistration v3TokenDelete(QStringLiteral("/api/v3/user/token/delete"), tokenDelete);
const FakeEndpointRegistration legacyTokenDelete(QStringLiteral("/api/app/user/token/delete"), tokenDelete);
const FakeEndpointRegistration v3Accesses(QStringLiteral("/api/v3/user/access/get"), accessList);
const FakeEndpointRegistration legacyAccesses(QStringLiteral("/light/dispatch/v2?cmd=accesses"), accessList);
const FakeEndpointRegistration v3Order(QStringLiteral("/api/v3/access/get"), orderAccess);
const FakeEndpointRegistration legacyOrder(QStringLiteral("/api/app/access"), orderAccess);
const FakeEndpointRegistration v3Register(QStringLiteral("/api/v3/device/register"), deviceRegister);
const FakeEndpointRegistration legacyRegister(QStringLiteral("/api/v2/device/register"), deviceRegister);

// The accounts of the executable's demo world, each with its own id (see
// tests/fake_service/demo_world.h for the logins the executable prints).
const FakeServiceSetupRegistration kDemoAccounts([](FakeService &) {
    FakeAccountStore &accounts = FakeAccountStore::instance();
    // A VIP plan that can connect, a bought plan not started yet, and an old one.
    FakeAccount alice;
    alice.uid = QStringLiteral("10001");
    alice.name = QStringLiteral("alice");
    alice.email = QStringLiteral("alice@korvinet.invalid");
    alice.password = QStringLiteral("alice-pass");
    // Times are written without a zone, in the form the user reply has, and clients read them as
    // UTC.
    alice.end = QStringLiteral("2030-01-01 00:00:00");
    // In bytes: 100 times 1073741824, or 100 GB. The current order below repeats this number and
    // the end time, so change them together.
    alice.flow = 107374182400.0;
    alice.init = QStringLiteral("2025-06-01 08:00:00");
    // Names the current order and must match the oid of an entry in the list below, or orderAccess
    // cannot find it there.
    alice.oid = QStringLiteral("ord-2002");
    alice.accesses = QJsonArray {
        QJsonObject { { QStringLiteral("oid"), QStringLiteral("ord-2002") },
            { QStringLiteral("state"), QStringLiteral("enable") },
            { QStringLiteral("pid"), QStringLiteral("201") },
            { QStringLiteral("app"), QStringLiteral("korvinet") },
            { QStringLiteral("type"), QStringLiteral("vip") },
            { QStringLiteral("name"), QStringLiteral(R"({"en":"VIP year","cn":"VIP 年付"})") },
            { QStringLiteral("paytime"), QStringLiteral("2025-12-01 10:00:00") },
            { QStringLiteral("end"), QStringLiteral("2030-01-01 00:00:00") },
            { QStringLiteral("payamount"), QStringLiteral(R"({"rmb": 298})") },
            { QStringLiteral("flow"), 107374182400.0 }, { QStringLiteral("link"), 3 } },
        // Bought, not started: the plan switch can make it current.
        QJsonObject { { QStringLiteral("oid"), QStringLiteral("ord-3003") },
            { QStringLiteral("state"), QStringLiteral("enable") },
            { QStringLiteral("pid"), QStringLiteral("102") },
            { QStringLiteral("app"), QStringLiteral("korvinet") },
            { QStringLiteral("type"), QStringLiteral("regular") },
            { QStringLiteral("name"), QStringLiteral(R"({"en":"Quarterly","cn":"季付"})") },
            { QStringLiteral("paytime"), QStringLiteral("2025-11-01 10:00:00") },
            { QStringLiteral("time"), 7776000 },
            { QStringLiteral("end"), QStringLiteral("2030-04-01 00:00:00") },
            { QStringLiteral("payamount"), QStringLiteral(R"({"rmb": 4990})") },
            { QStringLiteral("flow"), 322122547200.0 }, { QStringLiteral("link"), 3 } },
        QJsonObject { { QStringLiteral("oid"), QStringLiteral("ord-1001") },
            { QStringLiteral("state"), QStringLiteral("disable") },
            { QStringLiteral("type"), QStringLiteral("regular") },
            { QStringLiteral("paytime"), QStringLiteral("2025-06-01 08:00:00") },
            { QStringLiteral("end"), QStringLiteral("2025-07-01 08:00:00") },
            { QStringLiteral("payamount"), QStringLiteral(R"({"rmb": 0})") }, { QStringLiteral("link"), 1 } },
    };
    accounts.addAccount(alice);
    // The token leads to its account through the uid, so both calls must use the same one. With it
    // this account can be used without signing in first.
    accounts.addToken(alice.uid, QStringLiteral("demo-token"), QStringLiteral("demo-device"));

    // Signed up, never bought: the store and the free regions are hers.
    FakeAccount bob;
    bob.uid = QStringLiteral("10002");
    bob.name = QStringLiteral("bob");
    bob.email = QStringLiteral("bob@korvinet.invalid");
    bob.password = QStringLiteral("bob-pass");
    // The end time, traffic and current order are not set and keep the defaults of FakeAccount. No
    // token is added either, so this account has to sign in before the endpoints above know it.
    bob.type = QStringLiteral("free");
    bob.init = QStringLiteral("2026-01-10 08:00:00");
    accounts.addAccount(bob);

    // At its device limit of two: signing in leads to the device unbind page.
    FakeAccount dana;
    dana.uid = QStringLiteral("10003");
    dana.name = QStringLiteral("dana");
    dana.email = QStringLiteral("dana@korvinet.invalid");
    dana.password = QStringLiteral("dana-pass");
    // Works together with the two tokens added below: they use up the limit, so the next sign-in
    // finds no free place. Removing either of them would lose the case this account is for.
    dana.deviceLimit = 2;
    dana.end = QStringLiteral("2030-01-01 00:00:00");
    dana.flow = 53687091200.0;
    accounts.addAccount(dana);
    accounts.addToken(dana.uid, QStringLiteral("dana-phone"), QStringLiteral("dana-device-1"));
    accounts.addToken(dana.uid, QStringLiteral("dana-laptop"), QStringLiteral("dana-device-2"));
    // The escapes are two bullet characters, so the second name reads as a masked one. They are
    // written as escapes to keep the literal independent of the file's encoding.
    accounts.setDeviceNames({ QStringLiteral("alice"), QStringLiteral("d\u2022\u2022a") });

    // One token-only account per state of the home page's plan card: under a
    // day left, no traffic left, unlimited traffic, expired.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Each row differs in one cause: "nodata" has 20 days but no traffic, and "expired" has
    // traffic left but ended three days ago. The end times are fixed at setup, so "lastday" runs
    // out once the service has been up for five hours.
    struct CardAccount
    {
        const char *uid;
        const char *name;
        QString end;
        double flow;
        // Needed as a flag of its own because the unlimited row has a flow of 0.0, the same as the
        // row without traffic.
        bool infinite;
        const char *oid;
    } cards[] = {
        { "10011", "lastday", now.addSecs(5 * 3600).toString(format), 5368709120.0, false, "ord-3001" },
        { "10012", "nodata", now.addDays(20).toString(format), 0.0, false, "ord-3002" },
        { "10013", "unlimited", now.addDays(40).toString(format), 0.0, true, "ord-3005" },
        { "10014", "expired", now.addDays(-3).toString(format), 1073741824.0, false, "ord-3004" },
    };
    for (const CardAccount &card : cards) {
        FakeAccount account;
        account.uid = QString::fromLatin1(card.uid);
        account.name = QString::fromLatin1(card.name);
        account.email = account.name + QStringLiteral("@korvinet.invalid");
        account.end = card.end;
        account.flow = card.flow;
        account.flowInfinite = card.infinite;
        account.oid = QString::fromLatin1(card.oid);
        accounts.addAccount(account);
        // The token and device texts are built from the name, so the names in the table must stay
        // unique. No password is set, which leaves the token as the way into these accounts.
        accounts.addToken(
            account.uid, account.name + QStringLiteral("-token"), account.name + QStringLiteral("-device"));
    }
});
} // namespace
