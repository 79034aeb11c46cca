#include "api/request_signer.h"

#include "platform/builtin_config.h"
#include "platform/clock.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>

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

void writeNumber(QString &out, double d)
{
    if (!std::isfinite(d)) {
        out += QLatin1String("null");
        return;
    }
    if (d == std::floor(d) && std::fabs(d) <= 9007199254740992.0) {
        out += QString::number(static_cast<qint64>(d));
        return;
    }
    out += QString::number(d, 'g', QLocale::FloatingPointShortest);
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
        writeNumber(out, v.toDouble());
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
        const QJsonObject o = v.toObject();
        QStringList keys = o.keys();
        std::sort(keys.begin(), keys.end());
        out += QLatin1Char('{');
        bool first = true;
        for (const QString &k : keys) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeString(out, k);
            out += QLatin1Char(':');
            writeValue(out, o.value(k));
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
        if (pair.size() == 2)
            steps.append({ pair.at(0), pair.at(1) });
    }
    return steps;
}

QString applySignSubstitutions(QString text)
{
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
    const QString suffix = querySeparator(pathAndQuery) + QStringLiteral("timestamp=") + QString::number(now);
    const QString digestText = applySignSubstitutions(pathAndQuery + suffix);
    return suffix + QStringLiteral("&sign=") + md5Hex(digestText);
}
