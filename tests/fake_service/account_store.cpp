/*
 * Keeps the accounts and device tokens of the fake service in one process-wide store and turns
 * them into the JSON its replies and its saved state need. Accounts and tokens sit in two separate
 * lists joined only by `uid`, and lookups scan them from the front, so the earliest entry wins
 * when several match. Scripts, messages and delays are held apart, in hashes keyed by `uid`, and
 * can be set before the account exists. A saved state carries just the two lists, which a restore
 * replaces together.
 */
#include "tests/fake_service/account_store.h"

#include "tests/fake_service/verification_store.h"

FakeAccountStore &FakeAccountStore::instance()
{
    static FakeAccountStore store;
    return store;
}

void FakeAccountStore::reset()
{
    // Assigning a fresh store keeps references to `instance()` valid, but pointers and references
    // to accounts held before this dangle. Token ids start at 101 again.
    instance() = FakeAccountStore();
    FakeVerificationStore::reset();
}

FakeAccount &FakeAccountStore::addAccount(const FakeAccount &account)
{
    // A known `uid` is overwritten in its old place, so `uid` stays unique here and the list
    // order, which decides ties in `accountByName`, does not change.
    for (FakeAccount &held : m_accounts) {
        if (held.uid == account.uid) {
            held = account;
            return held;
        }
    }
    m_accounts.append(account);
    // The reference points into the list. A later `addAccount` or `removeAccount` can move the
    // elements, so use it at once or look the account up again.
    return m_accounts.last();
}

FakeAccount *FakeAccountStore::account(const QString &uid)
{
    for (FakeAccount &held : m_accounts) {
        if (held.uid == uid)
            return &held;
    }
    // Null means no such account. A pointer that is returned lets the caller edit the stored
    // account in place.
    return nullptr;
}

qint64 FakeAccountStore::addToken(const QString &uid, const QString &token, const QString &device)
{
    FakeDeviceToken entry;
    // Ids go up by one, 101 then 102, and are not handed out again after `removeToken`. Neither
    // the account's existence nor its `deviceLimit` is checked; platform, name and last use keep
    // the struct's defaults.
    entry.id = m_nextTokenId++;
    entry.token = token;
    entry.uid = uid;
    entry.device = device;
    m_tokens.append(entry);
    return entry.id;
}

std::optional<FakeDeviceToken> FakeAccountStore::tokenByText(const QString &token) const
{
    for (const FakeDeviceToken &entry : m_tokens) {
        // Returns a copy, so changing it leaves the store as it was.
        if (entry.token == token)
            return entry;
    }
    return std::nullopt;
}

QList<FakeDeviceToken> FakeAccountStore::tokensOf(const QString &uid) const
{
    QList<FakeDeviceToken> out;
    for (const FakeDeviceToken &entry : m_tokens) {
        if (entry.uid == uid)
            out.append(entry);
    }
    return out;
}

bool FakeAccountStore::removeToken(qint64 id)
{
    for (qsizetype i = 0; i < m_tokens.size(); ++i) {
        if (m_tokens.at(i).id == id) {
            // Removing shifts the later entries down, which is harmless because the loop ends
            // here.
            m_tokens.removeAt(i);
            return true;
        }
    }
    return false;
}

void FakeAccountStore::setStatusScript(
    const QString &uid, FakeStatusScript script, const QString &errorMessage)
{
    m_scripts.insert(uid, script);
    // Written on each call, so setting a script without a message also clears the message set
    // before.
    m_messages.insert(uid, errorMessage);
}

FakeStatusScript FakeAccountStore::statusScript(const QString &uid) const
{
    // An account without a script answers normally.
    return m_scripts.value(uid, FakeStatusScript::Ok);
}

QString FakeAccountStore::errorMessage(const QString &uid) const
{
    return m_messages.value(uid);
}

void FakeAccountStore::setDelay(const QString &uid, int ms)
{
    m_delays.insert(uid, ms);
}

int FakeAccountStore::delayOf(const QString &uid) const
{
    return m_delays.value(uid, 0);
}

QJsonObject FakeAccountStore::userMap(const FakeAccount &account) const
{
    // These are the reply's names, not those of the saved state: `flow` goes out as `allflow`,
    // `type` sits inside `access`, and roles become one text, so "a" and "b" give "a,b".
    QJsonObject user { { QStringLiteral("uid"), account.uid }, { QStringLiteral("name"), account.name },
        { QStringLiteral("email"), account.email }, { QStringLiteral("phone"), account.phone },
        { QStringLiteral("oid"), account.oid },
        { QStringLiteral("access"), QJsonObject { { QStringLiteral("type"), account.type } } },
        { QStringLiteral("roles"), account.roles.join(QLatin1Char(',')) }, { QStringLiteral("score"), 0 },
        { QStringLiteral("allflow"), account.flow } };
    // The optional keys are left out altogether when unset, so a client sees a missing key and not
    // an empty text. `flow_infinite` is the text "true", not a JSON boolean.
    if (!account.end.isEmpty())
        user.insert(QStringLiteral("endtime"), account.end);
    if (!account.init.isEmpty())
        user.insert(QStringLiteral("initime"), account.init);
    if (account.flowInfinite)
        user.insert(QStringLiteral("flow_infinite"), QStringLiteral("true"));
    return user;
}

QJsonArray FakeAccountStore::tokenList(const QString &uid) const
{
    QJsonArray list;
    for (const FakeDeviceToken &entry : tokensOf(uid)) {
        // The token text is not part of the list; a device is told apart by its `id`. One stored
        // name fills both `name` and `device_name`.
        list.append(QJsonObject { { QStringLiteral("id"), entry.id },
            { QStringLiteral("device"), entry.device }, { QStringLiteral("platform"), entry.platform },
            { QStringLiteral("name"), entry.name }, { QStringLiteral("device_name"), entry.name },
            { QStringLiteral("last_used"), entry.lastUsed } });
    }
    return list;
}

FakeAccount *FakeAccountStore::accountByName(const QString &name)
{
    // Without this an empty name would match the first account that has no name or no e-mail.
    if (name.isEmpty())
        return nullptr;
    for (FakeAccount &held : m_accounts) {
        // The phone is stored without the prefix: "5550100" is found by "5550100" and "865550100".
        // The check for an empty phone matters because "86" alone would otherwise match an account
        // that has none.
        if (held.name == name || held.email == name
            || (!held.phone.isEmpty() && (held.phone == name || QStringLiteral("86") + held.phone == name)))
            return &held;
    }
    return nullptr;
}

void FakeAccountStore::removeAccount(const QString &uid)
{
    m_accounts.removeIf([&uid](const FakeAccount &held) { return held.uid == uid; });
    // Tokens go with their account, or `tokenByText` would still find a device of a user who is
    // gone. Scripts and delays set for the `uid` stay.
    m_tokens.removeIf([&uid](const FakeDeviceToken &entry) { return entry.uid == uid; });
}

namespace {
const QString kAccountsKey = QStringLiteral("accounts");
const QString kTokensKey = QStringLiteral("tokens");

// Writes the form that `accountOfJson` reads back, so a new field has to be added to both under
// the same key. Roles stay an array here, which keeps a role containing a comma whole.
QJsonObject accountJson(const FakeAccount &a)
{
    QJsonObject upgrades;
    for (auto it = a.upgrades.cbegin(); it != a.upgrades.cend(); ++it)
        upgrades.insert(it.key(), it.value());
    return { { QStringLiteral("uid"), a.uid }, { QStringLiteral("name"), a.name },
        { QStringLiteral("email"), a.email }, { QStringLiteral("phone"), a.phone },
        { QStringLiteral("type"), a.type }, { QStringLiteral("roles"), QJsonArray::fromStringList(a.roles) },
        { QStringLiteral("end"), a.end }, { QStringLiteral("flow"), a.flow },
        { QStringLiteral("flowInfinite"), a.flowInfinite }, { QStringLiteral("init"), a.init },
        { QStringLiteral("oid"), a.oid }, { QStringLiteral("accesses"), a.accesses },
        { QStringLiteral("upgrades"), upgrades }, { QStringLiteral("password"), a.password },
        { QStringLiteral("deviceLimit"), a.deviceLimit } };
}

FakeAccount accountOfJson(const QJsonObject &o)
{
    FakeAccount a;
    a.uid = o.value(QStringLiteral("uid")).toString();
    a.name = o.value(QStringLiteral("name")).toString();
    a.email = o.value(QStringLiteral("email")).toString();
    a.phone = o.value(QStringLiteral("phone")).toString();
    // Passing the current value as the fallback keeps the struct's default "vip" when the key is
    // missing or not a text. The other fields fall back to empty, 0 or false.
    a.type = o.value(QStringLiteral("type")).toString(a.type);
    for (const QJsonValue &role : o.value(QStringLiteral("roles")).toArray())
        a.roles << role.toString();
    a.end = o.value(QStringLiteral("end")).toString();
    a.flow = o.value(QStringLiteral("flow")).toDouble();
    a.flowInfinite = o.value(QStringLiteral("flowInfinite")).toBool();
    a.init = o.value(QStringLiteral("init")).toString();
    a.oid = o.value(QStringLiteral("oid")).toString();
    a.accesses = o.value(QStringLiteral("accesses")).toArray();
    const QJsonObject upgrades = o.value(QStringLiteral("upgrades")).toObject();
    for (auto it = upgrades.constBegin(); it != upgrades.constEnd(); ++it)
        a.upgrades.insert(it.key(), it.value().toObject());
    a.password = o.value(QStringLiteral("password")).toString();
    a.deviceLimit = o.value(QStringLiteral("deviceLimit")).toInt();
    return a;
}
} // namespace

QJsonObject FakeAccountStore::saveState() const
{
    QJsonArray accounts;
    for (const FakeAccount &account : m_accounts)
        accounts.append(accountJson(account));
    QJsonArray tokens;
    for (const FakeDeviceToken &t : m_tokens)
        tokens.append(QJsonObject { { QStringLiteral("id"), t.id }, { QStringLiteral("token"), t.token },
            { QStringLiteral("uid"), t.uid }, { QStringLiteral("device"), t.device },
            { QStringLiteral("platform"), t.platform }, { QStringLiteral("name"), t.name },
            { QStringLiteral("lastUsed"), t.lastUsed } });
    // The next token id is not saved, since `restoreState` works it out from the tokens.
    return { { kAccountsKey, accounts }, { kTokensKey, tokens } };
}

bool FakeAccountStore::restoreState(const QJsonObject &state)
{
    if (!state.value(kAccountsKey).isArray() || !state.value(kTokensKey).isArray())
        return false;
    // Both lists are built aside and assigned at the end, so one bad entry refuses the whole state
    // and leaves the store untouched.
    QList<FakeAccount> accounts;
    for (const QJsonValue &entry : state.value(kAccountsKey).toArray()) {
        const FakeAccount account = accountOfJson(entry.toObject());
        // An entry that is not an object reads as an empty one and is refused here too.
        if (account.uid.isEmpty())
            return false;
        accounts.append(account);
    }
    QList<FakeDeviceToken> tokens;
    qint64 nextId = 101;
    for (const QJsonValue &entry : state.value(kTokensKey).toArray()) {
        const QJsonObject o = entry.toObject();
        FakeDeviceToken t;
        t.id = o.value(QStringLiteral("id")).toInteger();
        t.token = o.value(QStringLiteral("token")).toString();
        t.uid = o.value(QStringLiteral("uid")).toString();
        t.device = o.value(QStringLiteral("device")).toString();
        t.platform = o.value(QStringLiteral("platform")).toString(t.platform);
        t.name = o.value(QStringLiteral("name")).toString(t.name);
        t.lastUsed = o.value(QStringLiteral("lastUsed")).toString(t.lastUsed);
        if (t.id <= 0 || t.token.isEmpty())
            return false;
        // Keeps new ids above the restored ones: tokens 101 and 105 give 106, and an empty list
        // gives 101.
        nextId = qMax(nextId, t.id + 1);
        tokens.append(t);
    }
    m_accounts = accounts;
    m_tokens = tokens;
    m_nextTokenId = nextId;
    return true;
}
