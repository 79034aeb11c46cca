#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One account of the fake service.
struct FakeAccount
{
    QString uid;
    QString name;
    QString email;
    QString phone;
    QString type = QStringLiteral("vip");
    QStringList roles;
    QString end; // server time text ("2027-01-01 00:00:00"), "" none
    double flow = 0; // bytes
    bool flowInfinite = false;
    QString init; // account creation, server time text
    QString oid; // the current order
    QJsonArray accesses; // entitlement maps as the server lists them
    QHash<QString, QJsonObject> upgrades; // oid -> its upgrade entitlement
    QString password; // "" refuses every sign-in
    int deviceLimit = 0; // devices bound at once; 0 no limit
};

// One signed-in device of an account.
struct FakeDeviceToken
{
    qint64 id = 0;
    QString token;
    QString uid;
    QString device;
    QString platform = QStringLiteral("macos");
    QString name = QStringLiteral("MacBook");
    QString lastUsed = QStringLiteral("2026-12-01 08:00:00");
};

// How the user-state request of an account answers.
enum class FakeStatusScript {
    Ok,
    NotTime, // failed status, reason "not time", user kept
    NotFlow,
    InvalidToken, // failed status without a user
    InvalidUser, // failed status, reason "invalid user", user kept
    FailWithoutReason, // failed status, no reason
    ErrorEnvelope, // {"error": {...}} with the scripted message
};

// The accounts, device tokens and entitlements that every fake host
// serves, shared by the account endpoints. Tests reset it.
class FakeAccountStore
{
public:
    static FakeAccountStore &instance();
    static void reset();

    FakeAccount &addAccount(const FakeAccount &account);
    FakeAccount *account(const QString &uid);
    // A new device token of the account; its id.
    qint64 addToken(
        const QString &uid, const QString &token, const QString &device = QStringLiteral("dev-1"));
    std::optional<FakeDeviceToken> tokenByText(const QString &token) const;
    QList<FakeDeviceToken> tokensOf(const QString &uid) const;
    bool removeToken(qint64 id);

    void setStatusScript(const QString &uid, FakeStatusScript script, const QString &errorMessage = {});
    FakeStatusScript statusScript(const QString &uid) const;
    QString errorMessage(const QString &uid) const;
    // Every account reply of this account goes out this much later.
    void setDelay(const QString &uid, int ms);
    int delayOf(const QString &uid) const;
    // The device registration answers with an error envelope.
    void setRegistrationFails(bool fails) { m_registrationFails = fails; }
    bool registrationFails() const { return m_registrationFails; }
    // Parameters of every device registration, in arrival order.
    QList<QJsonObject> &registrations() { return m_registrations; }

    // The account a sign-in names: its name, e-mail, or phone (with or
    // without the "86" prefix).
    FakeAccount *accountByName(const QString &name);
    // The check and the sign-in of this name answer with a failed status and
    // this reason ("" back to the real answer).
    void setSignInReason(const QString &name, const QString &reason) { m_signInReasons.insert(name, reason); }
    QString signInReason(const QString &name) const { return m_signInReasons.value(name); }

    // The account deletion answers with this error message ("" deletes).
    void setDeletionRefusal(const QString &message) { m_deletionRefusal = message; }
    QString deletionRefusal() const { return m_deletionRefusal; }
    void removeAccount(const QString &uid);
    // The user names the contact look-up returns ("" reason: status ok).
    void setDeviceNames(const QStringList &names, const QString &failReason = {})
    {
        m_deviceNames = names;
        m_deviceNamesReason = failReason;
    }
    QStringList deviceNames() const { return m_deviceNames; }
    QString deviceNamesReason() const { return m_deviceNamesReason; }

    // The guest endpoint answers with a failed status and this reason ("" hands
    // out a trial user).
    void setGuestReason(const QString &reason) { m_guestReason = reason; }
    QString guestReason() const { return m_guestReason; }
    int guestRequests() const { return m_guestRequests; }
    void countGuestRequest() { ++m_guestRequests; }

    // The "user" map of the user-state reply.
    QJsonObject userMap(const FakeAccount &account) const;
    QJsonArray tokenList(const QString &uid) const;

    const QList<FakeAccount> &accounts() const { return m_accounts; }
    // The accounts and their device tokens as JSON, and back: the
    // executable keeps them between runs so a user stays signed in.
    QJsonObject saveState() const;
    // Replaces accounts and tokens; false (and nothing changed) when the map is not a saved state.
    [[nodiscard]] bool restoreState(const QJsonObject &state);

private:
    QList<FakeAccount> m_accounts;
    QList<FakeDeviceToken> m_tokens;
    QHash<QString, FakeStatusScript> m_scripts;
    QHash<QString, QString> m_messages;
    QHash<QString, int> m_delays;
    QHash<QString, QString> m_signInReasons;
    QString m_deletionRefusal;
    QStringList m_deviceNames;
    QString m_deviceNamesReason;
    QString m_guestReason;
    int m_guestRequests = 0;
    QList<QJsonObject> m_registrations;
    bool m_registrationFails = false;
    qint64 m_nextTokenId = 101;
};
