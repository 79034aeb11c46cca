#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The verification codes of the fake service: a six-digit code per contact
// (tests read it; no mail or message is sent), the scripted refusals of the
// code, sign-up and change requests, and the user names it suggests.
class FakeVerificationStore
{
public:
    static FakeVerificationStore &instance();
    static void reset();

    // A new code for the contact (replacing the last one).
    QString issue(const QString &contact);
    // Every code issued from now on is this one ("" back to random codes):
    // the demo service prints it once at start.
    void setFixedCode(const QString &code) { m_fixedCode = code; }
    QString fixedCode() const { return m_fixedCode; }
    QString codeFor(const QString &contact) const { return m_codes.value(contact); }
    // Whether the code is the contact's; an expired contact says so.
    bool matches(const QString &contact, const QString &code) const;
    void expire(const QString &contact) { m_expired << contact; }
    bool isExpired(const QString &contact) const { return m_expired.contains(contact); }
    int sendsTo(const QString &contact) const { return m_sends.value(contact); }

    // After this many sends to one contact the next ones are "over limit"
    // (0: never).
    void setSendLimit(int sends) { m_sendLimit = sends; }
    bool overLimit(const QString &contact) const
    {
        return m_sendLimit > 0 && m_sends.value(contact) >= m_sendLimit;
    }

    // The next code requests answer with this reason ("" sends codes).
    void setSendReason(const QString &reason) { m_sendReason = reason; }
    QString sendReason() const { return m_sendReason; }
    // The next sign-up and password changes answer with this reason.
    void setSubmitReason(const QString &reason) { m_submitReason = reason; }
    QString submitReason() const { return m_submitReason; }
    // The contact-change and password-reset requests answer with this
    // reason; "-" fails without a reason.
    void setChangeReason(const QString &reason) { m_changeReason = reason; }
    QString changeReason() const { return m_changeReason; }

    // The suggestion reply: the names, or a failure with a reason; absent
    // leaves "username_suggestions" out.
    void setSuggestions(const QStringList &names) { m_suggestions = names; }
    QStringList suggestions() const { return m_suggestions; }
    void setSuggestionsAbsent(bool absent) { m_suggestionsAbsent = absent; }
    bool suggestionsAbsent() const { return m_suggestionsAbsent; }
    void setSuggestionReason(const QString &reason) { m_suggestionReason = reason; }
    QString suggestionReason() const { return m_suggestionReason; }

    // A PNG that shows the digits of the code (the user-name captcha).
    static QByteArray captchaPng(const QString &code);

private:
    QHash<QString, QString> m_codes;
    QHash<QString, int> m_sends;
    QStringList m_expired;
    int m_sendLimit = 0;
    QString m_sendReason;
    QString m_submitReason;
    QString m_changeReason;
    QStringList m_suggestions { QStringLiteral("swift-otter-21"), QStringLiteral("calm-river-07") };
    bool m_suggestionsAbsent = false;
    QString m_suggestionReason;
    int m_nextCode = 0;
    QString m_fixedCode;
};
