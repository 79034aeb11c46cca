/*
 * Turns a path, parameters and host settings into the parts of a request: a base with an encoded
 * path, a parsed URL, query text and a body map. The body is filled in a fixed order, caller's
 * parameters, common ones, install-link extras and then the signature, because the digest made by
 * request_signer covers whatever the map holds at that moment. Query text comes in a raw and a
 * percent-encoded form, which are not interchangeable. Nothing is kept here between calls.
 */
#include "api/request_building.h"

#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/request_signer.h"
#include "core/app_values.h"
#include "core/locale_model.h"

namespace {
const QString kError = QStringLiteral("error");

bool isUnreserved(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// These delimiters pass through encodeFullUri() untouched, so a "?" or "#" in the text keeps its
// role as a separator.
bool isReserved(uchar c)
{
    return QByteArrayView(":/?#[]@!$&'()*+,;=").contains(char(c));
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

// Only "message" is translated; "reason" and the raw text repeat the failure's own message. "raw"
// uses the keys "type" and "text", the ones failureLists() in server_discovery.cpp reads from an
// error.
QJsonObject buildingFailureMap(const ApiFailure &failure)
{
    const QJsonObject raw { { QStringLiteral("type"), failure.typeName() },
        { QStringLiteral("text"), failure.message() },
        { QStringLiteral("code"), QStringLiteral("error_9500") } };
    return QJsonObject { { kError,
        QJsonObject { { QStringLiteral("raw"), raw }, { QStringLiteral("reason"), failure.message() },
            { QStringLiteral("message"), translated(QStringLiteral("error_9500")) },
            { QStringLiteral("error_code"), QStringLiteral("error_9500") } } } };
}

BuiltUrl buildUrl(const QString &path, const QString &query, bool useExplicitHost, const QString &host)
{
    QString p = (!useExplicitHost && !path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        ? QStringLiteral("/") + path
        : path;
    QString base = useExplicitHost ? QString() : currentApiHost();
    if (!host.isEmpty() && p.size() >= host.size()) {
        p = p.mid(host.size());
        base = host;
    }
    return BuiltUrl { base, encodeFullUri(p) + query, {} };
}

QString joinUrl(const QString &base, const QString &path)
{
    QString start = base;
    if (path.startsWith(QLatin1Char('/')))
        while (start.endsWith(QLatin1Char('/')) && !start.endsWith(QLatin1String("://")))
            start.chop(1);
    return start + path;
}

QString BuiltUrl::joined() const
{
    return joinUrl(base, encodedPath);
}

QUrl parseUrl(const QString &text)
{
    // Strict mode rejects malformed text instead of repairing it. Empty text raises the failure
    // too, since an empty QUrl counts as invalid.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw ApiFailure::format(QStringLiteral("Invalid URL: ") + url.errorString());
    return url;
}

void addCommonParams(QJsonObject &map, const std::optional<QString> &lang)
{
    // insert() replaces, so these values win over parameters of the same name that bodyMap()
    // copied in before.
    map.insert(QStringLiteral("app"), AppValues::appId());
    map.insert(QStringLiteral("version"), AppValues::appVersion());
    map.insert(QStringLiteral("lang"), lang.value_or(ApiService::currentLanguageValue()));
    map.insert(QStringLiteral("platform"), QStringLiteral("macos"));
    map.insert(QStringLiteral("device"), AppValues::deviceId());
    map.insert(QStringLiteral("channel"), AppValues::installChannel());
}

std::optional<QJsonObject> bodyMap(const std::optional<QJsonObject> &params, bool addCommon, bool sign,
    const std::optional<QString> &lang, bool always)
{
    const QList<QPair<QString, QString>> extras = extraRequestParams();
    if (!always && !params && !addCommon && extras.isEmpty() && !sign)
        return std::nullopt;
    QJsonObject map = params.value_or(QJsonObject {});
    if (addCommon)
        addCommonParams(map, lang);
    for (const auto &[key, value] : extras)
        map.insert(key, value);
    // Signing comes last: an entry added or changed afterwards, other than "sign" itself, would no
    // longer match the digest. The call also puts "timestamp" in the map.
    if (sign) {
        const QString signature = signRequest(map);
        map.insert(QStringLiteral("sign"), signature);
    }
    return map;
}

QString pickApiPath(const std::optional<QString> &lightPath, const std::optional<QString> &v3Path,
    const std::optional<QString> &flavour)
{
    const QString f = flavour.value_or(apiFlavour());
    // Each branch falls back to the other path, so a request with just one path works under both
    // flavours. With neither given, the result is an empty string.
    if (f == QLatin1String("1"))
        return lightPath ? *lightPath : v3Path.value_or(QString());
    return v3Path ? *v3Path : lightPath.value_or(QString());
}

QList<QPair<QString, QString>> extraRequestParams()
{
    QList<QPair<QString, QString>> out;
    const QString names = configValue(QStringLiteral("req_append_clipboard_data"));
    if (names.isEmpty())
        return out;
    const QMap<QString, QString> link = AppValues::installLinkParams();
    // The names "a|b" with a link value only for "a" give one pair. A null value is dropped, an
    // empty one that is not null is kept.
    for (const QString &name : names.split(QLatin1Char('|'))) {
        const auto it = link.constFind(name);
        if (it != link.constEnd() && !it->isNull())
            out.append({ name, *it });
    }
    return out;
}

QString paramText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return canonicalJson(value);
    }
}

// Nothing is percent-encoded: {a: "x y", b: true} with "?" gives "?a=x y&b=true". An empty map
// still yields the separator.
QString queryStringOf(const QJsonObject &map, const QString &separator)
{
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts << it.key() + QLatin1Char('=') + paramText(it.value());
    const QString joined = parts.join(QLatin1Char('&'));
    return separator + joined;
}

// Delimiters inside keys and values are encoded too, so the value "a&b" becomes "a%26b" and cannot
// split its pair. Order and repeated keys are kept.
QString encodedQueryOf(const QList<QPair<QString, QString>> &pairs, const QString &separator)
{
    QStringList parts;
    for (const auto &[key, value] : pairs)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return separator + parts.join(QLatin1Char('&'));
}

QString encodedQueryOf(const QJsonObject &map, const QString &separator)
{
    QList<QPair<QString, QString>> pairs;
    for (auto it = map.begin(); it != map.end(); ++it)
        pairs.append({ it.key(), paramText(it.value()) });
    return encodedQueryOf(pairs, separator);
}

QString encodeFullUri(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = static_cast<uchar>(bytes[i]);
        // An escape already present is copied whole, so encoded text is not encoded twice:
        // "%2F%zz" becomes "%2F%25zz", as "zz" is not hexadecimal.
        if (c == '%' && i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
            out += bytes.mid(i, 3);
            i += 2;
        } else if (isUnreserved(c) || isReserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        }
    }
    return QString::fromLatin1(out);
}

QString portSuffix(const QUrl &uri)
{
    // 0 stands for "no port given". Ports 80 and 443 are left out whatever the scheme, while 8080
    // gives ":8080".
    const int port = uri.port(0);
    return (port == 443 || port == 80 || port == 0) ? QString() : QLatin1Char(':') + QString::number(port);
}
