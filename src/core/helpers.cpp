/*
 * Converts between loose text, JSON and typed values, and keeps a shared map of log attributes.
 * The JSON functions build on one another: tryParseJson serves parseJson and jsonIfObjectText, and
 * integerOfJson serves textOfJson, which in turn feeds jsonText, the debug texts and
 * parseServerTime. What changes between calls is the log attribute map and the compiled pattern
 * that looksLikeHtml keeps for each thread. Input that does not fit mostly comes back as none or
 * an empty text, but parseJson and formatBytes throw ValueError.
 */
#include "core/helpers.h"

#include "core/value_error.h"
#include "platform/service_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {
// Local to a function, so the map is made at its first use, whatever the order of static
// initialisation.
QVariantMap &logAttributes()
{
    static QVariantMap attributes;
    return attributes;
}
} // namespace

bool isTruthy(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Numbers are judged by their text too, so 1 is true and 2 is false. Blanks are not trimmed: "
    // true" is false.
    const QString text = value.toString().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

bool isTruthy(const QJsonValue &value)
{
    // Null, arrays and objects have an empty text here and so count as false.
    const QString text = textOfJson(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

std::optional<QJsonValue> tryParseJson(const QString &text)
{
    // Wrapping lets scalars ("3", "\"x\"", "null") decode like objects do.
    QJsonParseError error {};
    const QJsonDocument doc
        = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // The size test rejects text that parses only because of the added brackets: "1,2" gives two
    // elements and an empty text gives none.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QJsonValue parseJson(const QString &text)
{
    auto value = tryParseJson(text);
    if (!value)
        throw ValueError(QStringLiteral("not JSON text"));
    return *value;
}

QString encodeJson(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Cuts off the brackets of the helper array: the text x is written as ["x"] and comes back as
    // "x", quotes included.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QJsonValue jsonIfObjectText(const QJsonValue &value)
{
    if (!value.isString() || !value.toString().startsWith(QLatin1Char('{')))
        return value;
    const auto decoded = tryParseJson(value.toString());
    if (decoded && decoded->isObject())
        return *decoded;
    return value;
}

std::optional<ParsedDateTime> tryParseDateTime(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s*([zZ]|[+-]\d\d(?::?\d\d)?)?)?$)"));
    // Groups 1 to 3 are year, month and day, 4 to 6 hour, minute and second, 7 the fraction and 8
    // the zone. A part left out captures an empty text, which toInt reads as 0, so a date alone
    // means midnight.
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7);
    // Padded and then cut to three digits: "5" is 500 ms and "123456" is 123 ms.
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("000")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern checks only the digit counts, so month 13 or hour 25 is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return ParsedDateTime { QDateTime(date, time, Qt::LocalTime), false };
    QDateTime utc(date, time, Qt::UTC);
    if (zone.size() > 1) {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        // A zone ahead of UTC is subtracted: 10:00 at "+02:00" is 08:00 UTC, and at "-0530" it is
        // 15:30 UTC.
        utc = utc.addSecs(-sign * (hours * 3600 + minutes * 60));
    }
    return ParsedDateTime { utc, true };
}

QDateTime asUtcDateTime(const QDateTime &dateTime)
{
    // Keeps the date and clock fields and changes only their meaning, where toUTC would shift them
    // by the local offset.
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

std::optional<QDateTime> parseServerTime(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto parsed = tryParseDateTime(*text);
    if (!parsed)
        return std::nullopt;
    if (parsed->hasZone)
        return parsed->value.toLocalTime();
    // The fields were read as local time but stand for UTC, so they are relabelled before the
    // conversion. On a machine at UTC+2, "10:00" becomes 12:00.
    return asUtcDateTime(parsed->value).toLocalTime();
}

std::optional<QDateTime> parseServerTime(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return parseServerTime(std::optional<QString>(textOfJson(value)));
}

QString defaultHtmlPattern()
{
    // Asks for a closing tag: "<b>x</b>" matches, "<br>" and "a < b" do not.
    return QStringLiteral(R"(</("[^"]*"|'[^']*'|[^'">])*>)");
}

bool looksLikeHtml(const QString &text, const QString &pattern)
{
    if (text.isEmpty() || pattern.isEmpty())
        return false;
    // Lists test every row's texts: the last pattern stays compiled.
    thread_local QString lastPattern;
    thread_local QRegularExpression re;
    if (pattern != lastPattern || !re.isValid()) {
        re = QRegularExpression(pattern);
        if (!re.isValid())
            re = QRegularExpression(defaultHtmlPattern());
        // Remembers the pattern asked for, not the one in use, so a pattern that does not compile
        // is tried once and not again for the next row.
        lastPattern = pattern;
    }
    return re.match(text).hasMatch();
}

bool looksLikeHtml(const QString &text)
{
    const std::optional<QString> remote = ServiceRegistry::instance().get<HtmlPatternSource>().htmlPattern();
    // The built-in pattern replaces only a missing one; an empty remote pattern makes the answer
    // false for any text.
    return looksLikeHtml(text, remote.value_or(defaultHtmlPattern()));
}

bool wildcardMatch(const QString &pattern, const QString &text)
{
    // Escaping comes first so that other special characters stay literal; then the two escaped
    // wildcards are turned back. "a.b*" ends up as "a\.b.*".
    QString re = QRegularExpression::escape(pattern);
    re.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    re.replace(QStringLiteral("\\?"), QStringLiteral("."));
    // The option lets "*" and "?" match line breaks as well.
    const QRegularExpression anchored(
        QStringLiteral("^(?:") + re + QStringLiteral(")$"), QRegularExpression::DotMatchesEverythingOption);
    return anchored.match(text).hasMatch();
}

QString formatBytes(double bytes)
{
    static const char *const units[] = { "B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB" };
    constexpr int lastUnit = 8;
    // NaN needs its own test because every comparison with it is false. The upper limit keeps the
    // scaled value below 1024 at the last unit, so the loop cannot run out of units.
    if (std::isnan(bytes) || bytes < 0 || (bytes > 0 && bytes < 1) || bytes >= std::pow(1024.0, 9))
        throw ValueError(QStringLiteral("byte count out of range"));
    // Dividing by 1024 is exact, so 1024^k lands on unit k (a logarithm can
    // come out a hair below k).
    int exponent = 0;
    double scaled = bytes;
    while (scaled >= 1024 && exponent < lastUnit) {
        scaled /= 1024;
        ++exponent;
    }
    // Rounds to the nearest whole number, halves upwards: 1536 is divided once to 1.5 and reads "2
    // KB".
    return QString::number(qint64(std::round(scaled))) + QLatin1Char(' ') + QLatin1String(units[exponent]);
}

QVariantMap commonLogAttributes()
{
    return logAttributes();
}

void mergeLogAttributes(const QVariantMap &map)
{
    QVariantMap &attributes = logAttributes();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant stored = attributes.value(it.key());
        // Two maps are joined key by key: {x: 1, y: 2} stored and {y: 3} given leave {x: 1, y: 3}.
        // In other cases, and for maps nested deeper, the new value replaces the old one.
        if (stored.typeId() == QMetaType::QVariantMap && it.value().typeId() == QMetaType::QVariantMap) {
            QVariantMap merged = stored.toMap();
            const QVariantMap extra = it.value().toMap();
            for (auto e = extra.begin(); e != extra.end(); ++e)
                merged.insert(e.key(), e.value());
            // toMap gave a copy, so the joined map has to be written back.
            attributes.insert(it.key(), merged);
        } else {
            attributes.insert(it.key(), it.value());
        }
    }
}

void resetLogAttributesForTests()
{
    logAttributes().clear();
}

QString trimText(const QString &text)
{
    return text.trimmed();
}

QString textOfJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Stored records are read back from this text: it must be exact.
        if (const std::optional<qint64> whole = integerOfJson(value))
            return QString::number(*whole);
        // Reached by fractions such as 0.1 and by numbers outside the qint64 range.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}

QString jsonText(const QJsonValue &value)
{
    if (value.isArray() || value.isObject())
        return encodeJson(value);
    return textOfJson(value);
}

std::optional<QString> optionalJsonText(const QJsonValue &value)
{
    // An empty string is a value that is there: it gives an empty text, not none.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonText(value);
}

QJsonValue nullableText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

bool isSecretKey(const QString &key)
{
    const QString k = key.toLower();
    // The long words count anywhere in the key, so "accessToken" is secret. The short ones must be
    // the whole key, or "design" would be hidden for containing "sign".
    return k.contains(QLatin1String("token")) || k.contains(QLatin1String("password"))
        || k == QLatin1String("pwd") || k == QLatin1String("passwd") || k == QLatin1String("sign");
}

namespace {
QString debugValueText(const QJsonValue &value)
{
    // Goes back through debugMapText, so keys of objects inside arrays are checked as well.
    if (value.isObject())
        return debugMapText(value.toObject());
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &item : value.toArray())
            parts << debugValueText(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return textOfJson(value);
}
} // namespace

QString debugMapText(const QJsonObject &map)
{
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // The key is tested before the value is looked at, so an object under a secret key is
        // hidden whole.
        const QString value = isSecretKey(it.key()) ? QStringLiteral("***") : debugValueText(it.value());
        parts << it.key() + QStringLiteral(": ") + value;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString isoUtcText(const QDateTime &moment)
{
    // The "Z" is appended as plain text and converts nothing, so the moment must be moved to UTC
    // first.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString spacedUtcText(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<double> realOfText(const QString &text)
{
    bool ok = false;
    const double real = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(real))
        return std::nullopt;
    return real;
}

std::optional<double> realOfJson(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double real = value.toDouble();
        return std::isfinite(real) ? std::optional<double>(real) : std::nullopt;
    }
    if (value.isString())
        return realOfText(value.toString());
    return std::nullopt;
}

QString digitsOf(const QString &text)
{
    QString digits;
    // Compares with "0" to "9" because QChar::isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

bool isWholeNumber(const QString &text)
{
    // Without this test an empty text would pass, since the loop would find nothing to object to.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<qint64> integerOfText(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // Overflow clears ok too: "9223372036854775808", one above the largest qint64, gives none.
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<qint64> integerOfJson(const QJsonValue &value)
{
    if (value.isDouble()) {
        // A JSON integer is held exactly (beyond 2^53 too); a whole double
        // in range converts exactly. Two defaults tell "no integer" apart.
        const qint64 n = value.toInteger(0);
        // For 4.2 each call returns its own default, 0 and 1, and the difference means none. A
        // real 0 or 1 comes back the same from both calls.
        if (n != value.toInteger(1))
            return std::nullopt;
        return n;
    }
    if (value.isString())
        return integerOfText(value.toString());
    return std::nullopt;
}
