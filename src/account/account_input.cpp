/*
 * Classifies and reshapes the account text that sign-in and contact forms work with. The checks
 * take their pattern from patternOf, which prefers a configured value to the built-in one, and run
 * it through matchesAnywhere. accountNameOf ties them together: it tests for a phone number, then
 * for an e-mail address, and treats the rest as a username. The suggestion functions work apart
 * from this, building a domain list and filtering it by what follows the "@".
 */
#include "account/account_input.h"

#include "api/config_consts.h"

#include <QRegularExpression>

namespace {
// Absent or none: the default; present: the value as it is (maybe empty).
QString patternOf(const char *key, const QString &fallback)
{
    const QString name = QString::fromLatin1(key);
    const QVariant value = ConfigConsts::value(name);
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

// Case-sensitive, ASCII classes only: "\w" and "\d" never take other
// scripts' letters or digits.
QRegularExpression compiled(const QString &pattern)
{
    return QRegularExpression(pattern);
}

bool matchesAnywhere(const QString &pattern, const QString &text)
{
    // An empty pattern would match every text, so it is answered here as no match: nothing is
    // forbidden then, and no text counts as an e-mail address or phone number.
    if (pattern.isEmpty() || text.isEmpty())
        return false;
    const QRegularExpression re = compiled(pattern);
    // The match is unanchored, so a pattern meant for the whole text must bring its own ^ and $. A
    // pattern that doesn't compile counts as no match.
    return re.isValid() && re.match(text).hasMatch();
}

const QStringList &builtInDomains()
{
    static const QStringList domains { QStringLiteral("@gmail.com"), QStringLiteral("@outlook.com"),
        QStringLiteral("@yahoo.com"), QStringLiteral("@icloud.com"), QStringLiteral("@qq.com") };
    return domains;
}
} // namespace

bool hasForbiddenChars(const QString &text)
{
    return matchesAnywhere(patternOf("invalid_input_regex", QStringLiteral("[#&;]")), text);
}

bool isValidEmail(const std::optional<QString> &text)
{
    if (!text)
        return false;
    return matchesAnywhere(
        patternOf("email_regex", QStringLiteral(R"(^\w+(?:[-+.]\w+)*@\w+(?:[-.]\w+)*\.\w+(?:[-.]\w+)*$)")),
        *text);
}

bool isPhoneNumber(const std::optional<QString> &text)
{
    if (!text)
        return false;
    return matchesAnywhere(patternOf("phone_regex", QStringLiteral(R"(^(?:\+\s*)?(?:\d\s*){1,16}$)")), *text);
}

QString normalizePhoneNumber(const QString &text)
{
    // The default drops a leading 86, with non-digits around it, then every other non-digit: "+86
    // 138-001" becomes "138001", and prefixPhoneNumber makes that "86138001".
    const QString pattern = patternOf("phone_formatting_regex", QStringLiteral(R"(^(?:\D*8\D*6)|\D)"));
    if (text.isEmpty() || pattern.isEmpty())
        return text;
    const QRegularExpression re = compiled(pattern);
    if (!re.isValid())
        return text;
    QString result = text;
    return result.remove(re);
}

QString prefixPhoneNumber(const QString &text)
{
    return patternOf("phone_prepend", QStringLiteral("86")) + normalizePhoneNumber(text);
}

QStringList emailSuggestionDomains()
{
    const QVariant value = ConfigConsts::value(QStringLiteral("email_whitelist"));
    if (!value.isValid() || value.isNull())
        return builtInDomains();
    QString list = value.toString().toLower();
    // A value such as "@(a.com|b.com)" is reduced to "a.com|b.com" and yields "@a.com" and
    // "@b.com", in that order and without duplicates.
    list.remove(QStringLiteral("@(")).remove(QLatin1Char(')'));
    QStringList result;
    for (const QString &part : list.split(QLatin1Char('|'))) {
        const QString entry = QLatin1Char('@') + part;
        if (!result.contains(entry))
            result.append(entry);
    }
    return result;
}

QStringList emailSuggestionOptions(const QString &text, const QStringList &domains)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    const QString typed = text.mid(at).toLower();
    QStringList options;
    for (const QString &domain : domains) {
        const QString lower = domain.toLower();
        // "anna@G" gives typed "@g", which finds "@gmail.com". A domain typed in full is not
        // offered again.
        if (lower != typed && lower.contains(typed))
            options.append(domain);
    }
    return options;
}

bool hasValidAccountLength(const QString &text)
{
    return text.size() >= 6 && text.size() <= 32;
}

AccountName accountNameOf(const QString &trimmedText)
{
    AccountName result;
    // The phone test comes first, so "123456" becomes the phone name "86123456" and keeps "123456"
    // as originalUsername. "86123456" yields the same name but leaves originalUsername unset,
    // because nothing changed.
    if (isPhoneNumber(trimmedText)) {
        result.kind = QStringLiteral("phone");
        result.name = prefixPhoneNumber(trimmedText);
    } else {
        result.kind = isValidEmail(trimmedText) ? QStringLiteral("email") : QStringLiteral("username");
        result.name = trimmedText;
    }
    if (result.name != trimmedText)
        result.originalUsername = trimmedText;
    return result;
}
