#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The account input checks. Each reads its pattern from the remote
// configuration at every call: absent or none gives the built-in default, a
// present value replaces it, and an empty one switches the check off.
bool hasForbiddenChars(const QString &text);
bool isValidEmail(const std::optional<QString> &text);
bool isPhoneNumber(const std::optional<QString> &text);
// Every match of the formatting pattern removed.
QString normalizePhoneNumber(const QString &text);
// The account name the server knows for a phone account.
QString prefixPhoneNumber(const QString &text);
// Mail-domain suggestions, each beginning with "@".
QStringList emailSuggestionDomains();
// The options the e-mail field offers for its text (none before an "@").
QStringList emailSuggestionOptions(const QString &text, const QStringList &domains);
// The length rule for account names, contacts and passwords.
bool hasValidAccountLength(const QString &text);

// The kind and name an account request sends for a trimmed account text.
struct AccountName
{
    QString kind; // "phone", "email" or "username"
    QString name;
    // The text as typed, only when it differs from name.
    std::optional<QString> originalUsername;
};
AccountName accountNameOf(const QString &trimmedText);
