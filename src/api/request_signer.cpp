/*
 * Produces the request signatures and the canonical JSON text they rest on. A map is stamped with
 * the time, written as sorted compact JSON and hashed together with the configured key; a path
 * with its query is stamped, passed through character substitutions and hashed. In both forms the
 * digested text has to equal what the receiver rebuilds, so the writers fix key order, escapes and
 * number format down to the character. Key and substitutions are read from the built-in
 * configuration on each call.
 */
#include "api/request_signer.h"

#include "platform/builtin_config.h"
#include "platform/clock.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace {
void writeString(QString &out, const QString &s)
{
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A surrogate without its partner has no UTF-8 form: the body carries
        // it as an escape, so the digested text does too.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            // The increment consumes the low half, so the loop does not meet it again and take it
            // for a lone surrogate.
            out += s.at(++i);
            continue;
        }
        if (c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// A number exactly as the body writer puts it on the wire: an integer with
// every digit (also past 2^53), anything else in its shortest form.
void writeNumber(QString &out, const QJsonValue &v)
{
    // QJsonDocument takes only an array or object at the top, so the number travels in a
    // one-element array and the brackets are cut off: "[5]" becomes "5".
    const QByteArray text = QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact);
    out += QLatin1String(text.constData() + 1, text.size() - 2);
}

void writeValue(QString &out, const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += QLatin1String("null");
        break;
    case QJsonValue::Bool:
        out += v.toBool() ? QLatin1String("true") : QLatin1String("false");
        break;
    case QJsonValue::Double:
        writeNumber(out, v);
        break;
    case QJsonValue::String:
        writeString(out, v.toString());
        break;
    case QJsonValue::Array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const QJsonValue &item : v.toArray()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeValue(out, item);
        }
        out += QLatin1Char(']');
        break;
    }
    case QJsonValue::Object: {
        // The entries themselves, never a look-up by key: a look-up misses
        // some keys beside others of a different width, and would read null.
        const QJsonObject o = v.toObject();
        QList<std::pair<QString, QJsonValue>> entries;
        entries.reserve(o.size());
        for (auto it = o.begin(); it != o.end(); ++it)
            entries.append({ it.key(), it.value() });
        // Keys are compared by UTF-16 code unit, not by locale, so "B" comes before "a". The
        // recursion applies the same order to nested objects: {b: 1, a: {d: 2, c: 3}} is written
        // {"a":{"c":3,"d":2},"b":1}.
        std::sort(
            entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, value] : std::as_const(entries)) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeString(out, key);
            out += QLatin1Char(':');
            writeValue(out, value);
        }
        out += QLatin1Char('}');
        break;
    }
    }
}
} // namespace

QString canonicalJson(const QJsonValue &value)
{
    QString out;
    writeValue(out, value);
    return out;
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QList<QPair<QChar, QChar>> signSubstitutions()
{
    QList<QPair<QChar, QChar>> steps;
    const QJsonArray list = BuiltinConfig::value(QStringLiteral("api_sign_substitutions")).toArray();
    for (const QJsonValue &entry : list) {
        const QString pair = entry.toString();
        // An entry must be exactly two UTF-16 units long; others, including entries that are not
        // strings, are skipped. A missing list leaves no steps.
        if (pair.size() == 2)
            steps.append({ pair.at(0), pair.at(1) });
    }
    return steps;
}

QString applySignSubstitutions(QString text)
{
    // Each step works on the result of the one before, so their order matters: with a->b and then
    // b->c, "ab" becomes "bb" and finally "cc".
    for (const auto &[from, to] : signSubstitutions())
        text.replace(from, to);
    return text;
}

QString signRequest(QJsonObject &map)
{
    return signRequest(map, Clock::nowMs());
}

QString signRequest(QJsonObject &map, qint64 now)
{
    // The timestamp goes in before the text is written, so the digest covers it, and it replaces a
    // "timestamp" already there. A double holds milliseconds since the epoch exactly, well below
    // 2^53.
    map.insert(QStringLiteral("timestamp"), static_cast<double>(now));
    const QString key = BuiltinConfig::text(QStringLiteral("api_sign_key"));
    return md5Hex(canonicalJson(map) + key);
}

QString signRequest(const QString &pathAndQuery)
{
    return signRequest(pathAndQuery, Clock::nowMs());
}

QString querySeparator(const QString &address)
{
    return address.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
}

QString signRequest(const QString &pathAndQuery, qint64 now)
{
    // The timestamp is part of the digested text, "sign" is not. For "/p?a=1" at time 5 the suffix
    // begins "&timestamp=5", and the digest is taken over "/p?a=1&timestamp=5" after the
    // substitutions. The returned suffix itself stays unsubstituted. Unlike the map form, no key
    // is appended.
    const QString suffix = querySeparator(pathAndQuery) + QStringLiteral("timestamp=") + QString::number(now);
    const QString digestText = applySignSubstitutions(pathAndQuery + suffix);
    return suffix + QStringLiteral("&sign=") + md5Hex(digestText);
}
