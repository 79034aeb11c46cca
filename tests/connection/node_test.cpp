/*
 * Pins down how Node reads server JSON and writes it back. fromJson accepts loose input, with
 * numbers as text, missing fields and nulls, and settles it into typed fields; toJson, jsonEntries
 * and toString write those fields out again. The tests go from single field rules to the full
 * written form, then to a round trip and the comparison used for addresses.
 */
#include "connection/node.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
// Uses EXPECT because a failing ASSERT returns without a value, which a function with a result
// can't do. Text that doesn't parse fails the test and goes on as an empty object.
QJsonObject object(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    EXPECT_TRUE(doc.isObject()) << json;
    return doc.object();
}

// Gives an optional, so a comparison with an optional field fails on an unset field as well as on
// a different text.
std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

// One input, one check on the resulting node, and a label that names the case when it fails.
struct FieldCase
{
    const char *json;
    std::function<void(const Node &)> check;
    const char *what;
};
} // namespace

// Each row isolates one rule, often with a near miss beside it. For ipv6_enable, JSON true and the
// text "true" count, while "TRUE", "1" and the number 1 do not.
TEST(NodeRecord, ReadsEveryFieldByItsRule)
{
    // Several rows show which input wins. A mode beats a type unless it is null; an empty
    // status_ip falls back to ip; a status of "offline" disables the node even when disable says
    // "false". A max_online of "12.9" is cut to 12, and one that is no number or is too large,
    // such as 1e300, becomes 0.
    const std::vector<FieldCase> cases {
        { R"({"type": "vip", "mode": "free"})", [](const Node &n) { EXPECT_EQ(n.type, text("free")); },
            "mode wins" },
        { R"({"type": "vip"})", [](const Node &n) { EXPECT_EQ(n.type, text("vip")); }, "type alone" },
        { R"({"mode": null, "type": "vip"})", [](const Node &n) { EXPECT_EQ(n.type, text("vip")); },
            "null mode" },
        { R"({"ip": "1.2.3.4", "status_ip": ""})",
            [](const Node &n) { EXPECT_EQ(n.statusIp, text("1.2.3.4")); }, "empty status_ip" },
        { R"({"ip": "1.2.3.4"})", [](const Node &n) { EXPECT_EQ(n.statusIp, text("1.2.3.4")); },
            "no status_ip" },
        { R"({"ip": "1.2.3.4", "status_ip": "5.6.7.8"})",
            [](const Node &n) { EXPECT_EQ(n.statusIp, text("5.6.7.8")); }, "own status_ip" },
        { R"({"id": "1"})",
            [](const Node &n) {
                // The fallback to ip has nothing to copy here, so both stay unset rather than
                // becoming empty text.
                EXPECT_EQ(n.statusIp, std::nullopt);
                EXPECT_EQ(n.ip, std::nullopt);
            },
            "no addresses" },
        { R"({"port": 8443})", [](const Node &n) { EXPECT_EQ(n.port, text("8443")); }, "numeric port" },
        { R"({"max_online": "12.9"})", [](const Node &n) { EXPECT_EQ(n.maxOnline, 12); }, "truncated" },
        { R"({"max_online": "many"})", [](const Node &n) { EXPECT_EQ(n.maxOnline, 0); }, "not a number" },
        { R"({"max_online": null})", [](const Node &n) { EXPECT_EQ(n.maxOnline, 0); }, "null max" },
        { R"({})", [](const Node &n) { EXPECT_EQ(n.maxOnline, 0); }, "missing max" },
        { R"({"max_online": 7})", [](const Node &n) { EXPECT_EQ(n.maxOnline, 7); }, "number max" },
        { R"({"max_online": 1e300})", [](const Node &n) { EXPECT_EQ(n.maxOnline, 0); }, "out of range" },
        { R"({"ipv6_enable": true})", [](const Node &n) { EXPECT_TRUE(n.ipv6Enable); }, "json true" },
        { R"({"ipv6_enable": "true"})", [](const Node &n) { EXPECT_TRUE(n.ipv6Enable); }, "text true" },
        { R"({"ipv6_enable": "TRUE"})", [](const Node &n) { EXPECT_FALSE(n.ipv6Enable); }, "capitals" },
        { R"({"ipv6_enable": "1"})", [](const Node &n) { EXPECT_FALSE(n.ipv6Enable); }, "text 1" },
        { R"({"ipv6_enable": 1})", [](const Node &n) { EXPECT_FALSE(n.ipv6Enable); }, "number 1" },
        { R"({"disable": "false", "status": "offline"})", [](const Node &n) { EXPECT_TRUE(n.disabled); },
            "offline" },
        { R"({"disable": true})", [](const Node &n) { EXPECT_TRUE(n.disabled); }, "disable true" },
        { R"({"disable": "yes", "status": "online"})", [](const Node &n) { EXPECT_FALSE(n.disabled); },
            "neither" },
        { R"({"isp": "  Alpha Net , ,Beta ,, "})",
            [](const Node &n) {
                // The text is split at commas, each piece is trimmed and blank pieces are dropped,
                // so inner spaces as in "Alpha Net" survive. An empty text gives an empty list,
                // but a missing key leaves the field unset.
                EXPECT_EQ(n.isp, (QStringList { "Alpha Net", "Beta" }));
            },
            "isp pieces" },
        { R"({"isp": ""})", [](const Node &n) { EXPECT_EQ(n.isp, QStringList()); }, "empty isp" },
        { R"({})", [](const Node &n) { EXPECT_EQ(n.isp, std::nullopt); }, "no isp" },
        { R"({"core_versions": "1.0"})", [](const Node &n) { EXPECT_EQ(n.coreVersions, std::nullopt); },
            "text versions" },
        { R"({"core_versions": 3})", [](const Node &n) { EXPECT_EQ(n.coreVersions, std::nullopt); },
            "number versions" },
        { R"({"core_versions": {"core": 3}})",
            [](const Node &n) {
                // Values inside the object become text, so 3 is kept as "3". Input that isn't an
                // object leaves the whole field unset.
                EXPECT_EQ(n.coreVersions, (QMap<QString, QString> { { "core", "3" } }));
            },
            "object versions" },
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.check(Node::fromJson(object(c.json)));
    }
}

TEST(NodeRecord, MinimalNodeWritesDefaultsAndNulls)
{
    const QJsonObject json = Node::fromJson(object(R"({"id": "1"})")).toJson();
    // Every field is written even when it has no value. Of the 20 keys, id, the two switches and
    // max_online have values here and the other 16 are null.
    EXPECT_EQ(json.size(), 20);
    for (auto it = json.begin(); it != json.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        if (it.key() == "id")
            EXPECT_EQ(it.value(), QJsonValue("1"));
        else if (it.key() == "ipv6_enable" || it.key() == "disable")
            EXPECT_EQ(it.value(), QJsonValue(false));
        else if (it.key() == "max_online")
            EXPECT_EQ(it.value(), QJsonValue(0));
        else
            EXPECT_TRUE(it.value().isNull());
    }
}

// The order is read from jsonEntries because QJsonObject sorts its keys and would hide it.
// toString follows the same order, so a new field has to be placed with care in both expectations.
TEST(NodeRecord, KeysComeInTheirFixedOrder)
{
    QStringList keys;
    for (const auto &entry : Node().jsonEntries())
        keys << entry.first;
    EXPECT_EQ(keys,
        (QStringList { "type", "id", "name", "host", "ip", "status_ip", "port", "region", "provider",
            "max_online", "tls_mode", "version", "core_versions", "dns_protocol", "linkup_limit",
            "linkdown_limit", "ipv6_enable", "disable", "status", "isp" }));
    Node node;
    node.type = "vip";
    node.id = "7";
    node.maxOnline = 3;
    // Text values are printed without quotes and unset ones as null, so an id of "7" reads as 7.
    EXPECT_TRUE(node.toString().startsWith("Node {type: vip, id: 7, name: null, host: null"));
    EXPECT_TRUE(node.toString().endsWith("disable: false, status: null, isp: null}"));
}

TEST(NodeRecord, RoundTripKeepsTheJsonFields)
{
    // Mixes the loose forms on purpose: mode instead of type, numbers for id and port, text for
    // max_online and a number inside core_versions.
    const QJsonObject full
        = object(R"({"mode": "regular", "id": 12, "name": "Tokyo 1", "host": "n1.example.test",
        "ip": "10.0.0.1", "status_ip": "10.0.0.2", "port": 443, "region": "jp_2", "provider": "p",
        "max_online": "40", "tls_mode": "31", "version": "2.1", "core_versions": {"a": "1.0", "b": 2},
        "dns_protocol": "udp", "linkup_limit": "100", "linkdown_limit": "0", "ipv6_enable": "true",
        "disable": "false", "status": "offline", "isp": "A, B"})");
    const QJsonObject once = Node::fromJson(full).toJson();
    EXPECT_EQ(once.value("disable"), QJsonValue(true)) << "offline comes back disabled";
    EXPECT_EQ(once.value("isp"), QJsonValue("A,B"));
    EXPECT_EQ(once.value("core_versions").toObject().value("b"), QJsonValue("2"));
    // The first pass changes the input, for example "A, B" to "A,B", so the result is compared
    // with its own second pass and not with the original. From then on, reading and writing must
    // change nothing.
    EXPECT_EQ(Node::fromJson(once).toJson(), once);
}

// The names differ and one port is text while the other is a number, yet the nodes match, since
// 443 is read as "443" before anything is compared.
TEST(NodeRecord, SameAsComparesOnlyTheAddressFields)
{
    Node a
        = Node::fromJson(object(R"({"id": "1", "host": "h", "ip": "1.1.1.1", "port": "443", "name": "A"})"));
    Node b = Node::fromJson(object(R"({"id": 1, "host": "h", "ip": "1.1.1.1", "port": 443, "name": "B"})"));
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_TRUE(Node().sameAs(Node())) << "two none values are equal";
    b.port = "444";
    EXPECT_FALSE(a.sameAs(b));
    // An unset port differs from a set one; only two unset values count as equal.
    b.port = std::nullopt;
    EXPECT_FALSE(a.sameAs(b));
}
