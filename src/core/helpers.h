#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

// True when the value's text, lower-cased, is "true", "1" or "on".
bool isTruthy(const QVariant &value);
bool isTruthy(const QJsonValue &value);

// Decoded JSON of text (any JSON value, scalars included). Throws ValueError
// for text that is not JSON.
QJsonValue parseJson(const QString &text);
// Same, none instead of an error.
std::optional<QJsonValue> tryParseJson(const QString &text);
// Compact JSON text of a value; a scalar is written as its JSON literal.
QString encodeJson(const QJsonValue &value);
// A text that begins with "{" and decodes to an object gives the object;
// anything else comes back unchanged.
QJsonValue jsonIfObjectText(const QJsonValue &value);

// ISO-8601 date, optional time after "T" or a blank, optional fraction and
// zone. None when the text is not in that form. A result without zone has
// local time (Qt::LocalTime) and hasZone false.
struct ParsedDateTime
{
    QDateTime value; // calendar fields as written
    bool hasZone = false;
};
std::optional<ParsedDateTime> tryParseDateTime(const QString &text);
// Local date-time of a server time text; a text without zone is UTC. None
// for none or a text that does not parse.
std::optional<QDateTime> parseServerTime(const std::optional<QString> &text);
std::optional<QDateTime> parseServerTime(const QJsonValue &value);
// The UTC date-time with the same calendar fields.
QDateTime asUtcDateTime(const QDateTime &dateTime);

// Where looksLikeHtml(text) reads the remote pattern. The configuration sits
// above this floor; the app registers the one source with the service
// registry.
class HtmlPatternSource
{
public:
    virtual ~HtmlPatternSource() = default;
    // None while the configuration holds no "html_check_regex".
    virtual std::optional<QString> htmlPattern() const = 0;
};

// Whether the text holds HTML: the registered source's pattern, else a
// closing tag pattern. A remote pattern that does not compile falls back to
// the built-in one. The one-argument form throws when no source is
// registered.
bool looksLikeHtml(const QString &text);
bool looksLikeHtml(const QString &text, const QString &pattern);
QString defaultHtmlPattern();

// Whole-text match where "*" is any run of characters and "?" one.
bool wildcardMatch(const QString &pattern, const QString &text);

// "<whole number> <unit>", units B to YB in steps of 1024. Accepts 0 and
// 1 <= bytes < 1024^9; throws ValueError otherwise.
QString formatBytes(double bytes);

// The common log attributes read by the remote-log service.
QVariantMap commonLogAttributes();
// Lays map over them; a map value over a stored map is merged one level.
void mergeLogAttributes(const QVariantMap &map);
void resetLogAttributesForTests();

QString trimText(const QString &text);
inline bool alwaysTrue(const QVariant & = {})
{
    return true;
}
// This program always takes the desktop branch.
inline constexpr bool isDesktop = true;

// The text of a JSON scalar, in the form stored records are read back from:
// strings as they are, numbers in the shortest form that reads back exactly
// (whole numbers in the integer range without a fraction or exponent),
// booleans as "true"/"false"; arrays, objects, null and undefined as "".
QString textOfJson(const QJsonValue &value);
// textOfJson, with arrays and objects as compact JSON.
QString jsonText(const QJsonValue &value);
// jsonText of a value that is there; none for null and undefined.
std::optional<QString> optionalJsonText(const QJsonValue &value);
// The JSON form of an optional text: the text, or null.
QJsonValue nullableText(const std::optional<QString> &text);
// "{key: value, key: value}" for debug texts. Entries whose key names a
// secret ("token", "password", ...) print as "***" at any depth.
QString debugMapText(const QJsonObject &map);
bool isSecretKey(const QString &key);
// Date-time texts of UTC instants: "2025-01-02T03:04:05.000Z" and the
// stored user form "2025-01-02 03:04:05.000Z".
QString isoUtcText(const QDateTime &moment);
QString spacedUtcText(const QDateTime &moment);

// Numbers read from JSON values: a JSON number, or a text that holds one
// (blanks around it allowed). NaN, infinities and values outside the
// target's range are no number: the reader gives none and the caller its
// default, so a hostile reply can never reach an undefined conversion.
std::optional<double> realOfText(const QString &text);
std::optional<double> realOfJson(const QJsonValue &value);
// Decimal integers only: "42" or 42, not "4.2", "4e1" or 4.2.
std::optional<qint64> integerOfText(const QString &text);
// A non-empty text of ASCII digits only (codes as typed: no sign, no blanks).
bool isWholeNumber(const QString &text);
// The ASCII digits of a text, in order (codes and phone numbers as typed).
QString digitsOf(const QString &text);
std::optional<qint64> integerOfJson(const QJsonValue &value);

// The checked real-to-integer conversion: truncated towards zero; none for
// NaN, infinities and values whose integer part T cannot hold.
template <std::integral T = qint64> std::optional<T> truncatedInteger(double real)
{
    if (!std::isfinite(real))
        return std::nullopt;
    const double whole = std::trunc(real);
    // Both bounds are powers of two, so exact as doubles: min is -2^k (or 0)
    // and max + 1 is 2^k.
    constexpr double lower = double(std::numeric_limits<T>::min());
    constexpr double upperExclusive = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (whole < lower || whole >= upperExclusive)
        return std::nullopt;
    return static_cast<T>(whole);
}

// An integer that T can hold, else none.
template <std::integral T> std::optional<T> narrowedInteger(const std::optional<qint64> &n)
{
    if (!n || !std::in_range<T>(*n))
        return std::nullopt;
    return static_cast<T>(*n);
}

// A decimal integer exactly, else a real truncated towards zero.
template <std::integral T = qint64> std::optional<T> truncatedIntegerOfJson(const QJsonValue &value)
{
    if (const std::optional<T> exact = narrowedInteger<T>(integerOfJson(value)))
        return exact;
    if (const std::optional<double> real = realOfJson(value))
        return truncatedInteger<T>(*real);
    return std::nullopt;
}
