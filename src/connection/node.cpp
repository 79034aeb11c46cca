/*
 * Reads a node from JSON field by field, and writes it out again as JSON or as one line of text.
 * fromJson settles the fallbacks once, so later readers find the final values in the fields. On
 * the way out jsonEntries is the one list of keys, and both toJson and toString are built from it.
 * The written JSON can be read by fromJson again, which is how a saved selection comes back.
 */
#include "connection/node.h"

#include "core/helpers.h"

#include <QJsonArray>

namespace {
std::optional<QString> textAt(const QJsonObject &json, const char *key)
{
    return optionalJsonText(json.value(QLatin1String(key)));
}

// Null and missing values are turned away before the conversion to text, so they match no word.
bool isExactly(const QJsonValue &value, QLatin1String word)
{
    return !value.isUndefined() && !value.isNull() && jsonText(value) == word;
}

// Objects are printed recursively, so core versions show as nested braces: {"x": null} becomes
// "{x: null}".
QString entryText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isObject()) {
        QStringList parts;
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            parts << it.key() + QStringLiteral(": ") + entryText(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return jsonText(value);
}
} // namespace

Node Node::fromJson(const QJsonObject &json)
{
    Node node;
    // "mode" wins over "type" when both have text. jsonEntries writes the result under "type", so
    // a node read back from its own JSON takes the second path.
    const QJsonValue mode = json.value(QStringLiteral("mode"));
    node.type = optionalJsonText(mode);
    if (!node.type)
        node.type = textAt(json, "type");
    node.id = textAt(json, "id");
    node.name = textAt(json, "name");
    node.host = textAt(json, "host");
    node.ip = textAt(json, "ip");
    const std::optional<QString> statusIp = textAt(json, "status_ip");
    // A missing or empty status_ip falls back on ip, so ip has to be read before this line.
    node.statusIp = statusIp && !statusIp->isEmpty() ? statusIp : node.ip;
    node.port = textAt(json, "port");
    node.region = textAt(json, "region");
    node.provider = textAt(json, "provider");
    node.maxOnline = truncatedIntegerOfJson<qint64>(json.value(QStringLiteral("max_online"))).value_or(0);
    node.tlsMode = textAt(json, "tls_mode");
    node.version = textAt(json, "version");
    const QJsonValue core = json.value(QStringLiteral("core_versions"));
    // Anything but an object leaves coreVersions unset, which jsonEntries writes as null; an empty
    // object gives a set but empty map.
    if (core.isObject()) {
        QMap<QString, QString> versions;
        const QJsonObject map = core.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            versions.insert(it.key(), jsonText(it.value()));
        node.coreVersions = versions;
    }
    node.dnsProtocol = textAt(json, "dns_protocol");
    node.linkupLimit = textAt(json, "linkup_limit");
    node.linkdownLimit = textAt(json, "linkdown_limit");
    node.ipv6Enable = isExactly(json.value(QStringLiteral("ipv6_enable")), QLatin1String("true"));
    // Either key is enough: a node with status "offline" is disabled even when "disable" is
    // missing.
    node.disabled = isExactly(json.value(QStringLiteral("disable")), QLatin1String("true"))
        || isExactly(json.value(QStringLiteral("status")), QLatin1String("offline"));
    node.status = textAt(json, "status");
    if (const std::optional<QString> isp = textAt(json, "isp")) {
        // Blank pieces are dropped, so "a, ,b" gives a and b, and a lone "," gives a set but empty
        // list.
        QStringList names;
        for (const QString &piece : isp->split(QLatin1Char(','))) {
            const QString trimmed = piece.trimmed();
            if (!trimmed.isEmpty())
                names << trimmed;
        }
        node.isp = names;
    }
    return node;
}

std::shared_ptr<Node> Node::sharedFromJson(const QJsonObject &json)
{
    return std::make_shared<Node>(fromJson(json));
}

// A new stored field has to be added both here and in fromJson, or it is lost when a saved node is
// restored.
QList<QPair<QString, QJsonValue>> Node::jsonEntries() const
{
    QJsonValue core(QJsonValue::Null);
    if (coreVersions) {
        QJsonObject map;
        for (auto it = coreVersions->begin(); it != coreVersions->end(); ++it)
            map.insert(it.key(), it.value());
        core = map;
    }
    return {
        { QStringLiteral("type"), nullableText(type) },
        { QStringLiteral("id"), nullableText(id) },
        { QStringLiteral("name"), nullableText(name) },
        { QStringLiteral("host"), nullableText(host) },
        { QStringLiteral("ip"), nullableText(ip) },
        { QStringLiteral("status_ip"), nullableText(statusIp) },
        { QStringLiteral("port"), nullableText(port) },
        { QStringLiteral("region"), nullableText(region) },
        { QStringLiteral("provider"), nullableText(provider) },
        { QStringLiteral("max_online"), QJsonValue(maxOnline) },
        { QStringLiteral("tls_mode"), nullableText(tlsMode) },
        { QStringLiteral("version"), nullableText(version) },
        { QStringLiteral("core_versions"), core },
        { QStringLiteral("dns_protocol"), nullableText(dnsProtocol) },
        { QStringLiteral("linkup_limit"), nullableText(linkupLimit) },
        { QStringLiteral("linkdown_limit"), nullableText(linkdownLimit) },
        { QStringLiteral("ipv6_enable"), ipv6Enable },
        { QStringLiteral("disable"), disabled },
        { QStringLiteral("status"), nullableText(status) },
        { QStringLiteral("isp"),
            isp ? QJsonValue(isp->join(QLatin1Char(','))) : QJsonValue(QJsonValue::Null) },
    };
}

QJsonObject Node::toJson() const
{
    QJsonObject json;
    // QJsonObject sorts its keys, so the fixed order ends here; toString keeps it by walking
    // jsonEntries itself.
    for (const auto &[key, value] : jsonEntries())
        json.insert(key, value);
    return json;
}

QString Node::toString() const
{
    QStringList parts;
    for (const auto &[key, value] : jsonEntries())
        parts << key + QStringLiteral(": ") + entryText(value);
    return QStringLiteral("Node {") + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

bool Node::sameAs(const Node &other) const
{
    // Two unset values compare equal, while unset and empty text differ. Name, region and tunnel
    // settings such as tlsMode play no part.
    return id == other.id && host == other.host && ip == other.ip && port == other.port;
}
