/*
 * Checks how lists of split-routing rules turn into two texts, a domain pattern and a
 * comma-separated network list, and how those lists are stored, read back and replaced. Remote
 * values are planted through ConfigConsts, the rules are built as JSON, and results are compared
 * as exact strings, so a change in grouping or order fails here. The later tests go through the
 * fixture's vpn, settings and host objects to cover first use, unreadable stored text, a push that
 * fails and the remote list of popular sites.
 */
#include "tests/connection/vpn_fixture.h"

#include "core/value_error.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

using SplitRules = VpnFixture;

// An empty match type leaves the key out altogether, which is how a case reaches the default:
// alias "c" without a type becomes .*c.*, the same shape that "contains" gives.
QJsonObject rule(const QString &name, const QJsonArray &aliases, const QString &matchType = {})
{
    QJsonObject out { { "name", name }, { "aliasURL", aliases } };
    if (!matchType.isEmpty())
        out.insert("matchType", matchType);
    return out;
}

const QJsonObject kDefault { { "name", "Default" } };

void remoteDefaults()
{
    ConfigConsts::set("split_routing_domain_included_rules", "INC");
    ConfigConsts::set("split_routing_domain_excluded_rules", "EXC");
    ConfigConsts::set(
        "split_routing_cidr_included_rules", " 10.0.0.0/8,,192.168.1.1 | bad\tfd00::1  300.1.1.1");
}

} // namespace

// Only the regular-expression metacharacters get a backslash; "-" stays as
// it is, unlike what the toolkit's own escape gives.
TEST_F(SplitRules, EscapingTouchesOnlyTheMetacharacters)
{
    EXPECT_EQ(escapeRulePattern("a-b.example.com"), "a-b\\.example\\.com");
    EXPECT_NE(escapeRulePattern("a-b"), QRegularExpression::escape("a-b"));
    // The literals double each backslash: the input is 14 characters long and the expected text
    // 28, one backslash before each.
    EXPECT_EQ(escapeRulePattern("\\^$.|?*+()[]{}"), "\\\\\\^\\$\\.\\|\\?\\*\\+\\(\\)\\[\\]\\{\\}");
    EXPECT_EQ(escapeRulePattern("host_1:8080/x y#~"), "host_1:8080/x y#~");
}

TEST_F(SplitRules, AddressesAndNetworks)
{
    // A bare address counts as a network of one host, and blanks around it are ignored. Prefixes
    // end at 32 for IPv4 and 128 for IPv6; a slash followed by nothing or by a letter makes the
    // whole text invalid.
    const struct
    {
        const char *text;
        bool network;
        // Null where the text is no network; normaliseCidr is then not called, so its result for
        // such input is not fixed here.
        const char *normalised;
    } cases[] = {
        { "10.0.0.0/8", true, "10.0.0.0/8" },
        { " 192.168.1.1 ", true, "192.168.1.1/32" },
        { "1.2.3.4/32", true, "1.2.3.4/32" },
        { "1.2.3.4/33", false, nullptr },
        { "1.2.3.4/", false, nullptr },
        { "1.2.3.4/x", false, nullptr },
        { "1.2.3", false, nullptr },
        { "256.1.1.1", false, nullptr },
        { "fd00::1", true, "fd00::1/128" },
        { "fd00::/8", true, "fd00::/8" },
        { "::1/128", true, "::1/128" },
        { "::1/129", false, nullptr },
        { "example.com", false, nullptr },
        { "", false, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isIpOrCidr(QString::fromLatin1(c.text)), c.network);
        if (c.normalised)
            EXPECT_EQ(normaliseCidr(QString::fromLatin1(c.text)), QString::fromLatin1(c.normalised));
    }
    remoteDefaults();
    EXPECT_EQ(configCidrRules(), (QStringList { "10.0.0.0/8", "192.168.1.1/32", "fd00::1/128" }));
}

TEST_F(SplitRules, TextsPerModeFilterAndRules)
{
    remoteDefaults();
    // Matches the domain itself and its subdomains: x.a-b.example.com fits, but xa-b.example.com
    // does not, because a dot or the start of the text must come before the name.
    const QString wildcard = "(?:^|.*\\.)a-b\\.example\\.com$";
    const struct
    {
        const char *name;
        const char *modeKey;
        const char *filter;
        // When false, the lists are not consulted and the domain text comes from the remote value
        // alone.
        bool dynamic;
        QJsonArray rules;
        // An empty optional means that there is no domain text at all, which is different from an
        // empty text.
        std::optional<QString> expectRules;
        QString expectCidr;
    } cases[] = {
        { "default only", "split_proxy_domain_included", "domain_included", true, { kDefault },
            "((?:-^-^-))|(INC)", "10.0.0.0/8,192.168.1.1/32,fd00::1/128" },
        { "one wildcard", "split_proxy_domain_included", "domain_included", true,
            { rule("s", { "a-b.example.com" }, "wildcard") }, "(?:" + wildcard + ")", "" },
        { "excluded with default", "split_proxy_domain_excluded", "domain_excluded", true,
            { rule("s", { "a-b.example.com" }, "wildcard"), kDefault }, "^(?!.*(?:" + wildcard + "))(EXC).*$",
            "" },
        { "excluded without default", "split_proxy_domain_excluded", "domain_excluded", true,
            { rule("s", { "x.y" }, "equals") }, "^(?!.*(?:^x\\.y$)).*$", "" },
        { "network in included", "split_proxy_domain_included", "domain_included", true,
            { rule("n", { "172.16.0.0/12" }) }, "(?:-^-^-)", "172.16.0.0/12" },
        { "network in excluded", "split_proxy_domain_excluded", "domain_excluded", true,
            { rule("n", { "172.16.0.0/12" }) }, "^(?!.*(?:-^-^-)).*$", "" },
        { "prefix 33 is a host", "split_proxy_domain_included", "domain_included", true,
            { rule("n", { "1.2.3.4/33" }) }, "(?:.*1\\.2\\.3\\.4/33.*)", "" },
        { "first place wins", "split_proxy_domain_included", "domain_included", true,
            { rule("n", { " fd00::1 ", "192.168.1.1" }), kDefault }, "((?:-^-^-))|(INC)",
            "fd00::1/128,192.168.1.1/32,10.0.0.0/8" },
        { "match types in order", "split_proxy_domain_included", "domain_included", true,
            { rule("a", { "e" }, "equals"), rule("b", { "s" }, "startswith"), rule("c", { "n" }, "endswith"),
                rule("d", { "c" }), rule("e", { "u" }, "unknown"), rule("f", { "" }, "contains") },
            "(?:^e$|^s.*|.*n$|.*c.*|.*u.*|.*.*)", "" },
        { "texts and odd entries make no rules", "split_proxy_domain_included", "domain_included", true,
            { "plain text", 5, QJsonObject { { "name", "no aliases" }, { "aliasURL", "x.com" } } },
            "(?:-^-^-)", "" },
        { "fixed ignores the lists", "split_proxy_domain_included", "domain_included", false,
            { rule("s", { "a.b" }) }, "INC", "10.0.0.0/8,192.168.1.1/32,fd00::1/128" },
        { "fixed excluded", "split_proxy_domain_excluded", "domain_excluded", false, { kDefault }, "INC",
            "" },
        { "dynamic without a domain filter", "split_proxy_apps_included", "", true, { kDefault },
            std::nullopt, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject byMode { { QString::fromLatin1(c.modeKey), c.rules } };
        const SplitRulesTexts texts = buildSplitRules(
            QString::fromLatin1(c.modeKey), QString::fromLatin1(c.filter), c.dynamic, byMode);
        EXPECT_EQ(texts.rules, c.expectRules);
        EXPECT_EQ(texts.cidrRules, c.expectCidr);
    }
    // The first remote choice of the fixed mode.
    ConfigConsts::set("split_tunnel_rules", "TUN");
    // An empty map is enough because the fixed mode reads no lists. INC is still set from above,
    // so getting TUN shows which key takes precedence.
    EXPECT_EQ(buildSplitRules("split_proxy_domain_included", "domain_included", false, {}).rules, "TUN");
}

TEST_F(SplitRules, TheDefaultRulesAreWrittenOnceAndUnreadableTextLeavesAnEmptyMap)
{
    const QJsonObject rules = vpn->splitRouteRules();
    EXPECT_EQ(rules.keys().size(), 6);
    const QJsonArray defaultOnly { QJsonObject { { "name", "default" } } };
    EXPECT_EQ(rules.value("split_net_ext_domain_excluded").toArray(), defaultOnly);
    // Parsing the stored text before comparing keeps the check independent of spacing and key
    // order.
    EXPECT_EQ(QJsonDocument::fromJson(settings.value("splitRouteRules").toString().toUtf8()).object(), rules);

    // The third text is valid JSON, but one list mixes an object with a text, and that empties the
    // whole map rather than just that list.
    for (const char *text : { "{bad", "[1]", R"({"a": [{"name": "x"}, "text"]})" }) {
        SCOPED_TRACE(text);
        resetSplitRulesForTests();
        settings = { { "splitRouteRules", QString::fromLatin1(text) } };
        EXPECT_TRUE(vpn->splitRouteRules().isEmpty());
        // Defaults must not be written over text that could not be read, or the user's rules would
        // be lost.
        EXPECT_EQ(settings.value("splitRouteRules"), QString::fromLatin1(text)) << "the stored text stays";
    }
    // Here only the unusable keys vanish: "c" is no list and "d" holds a list. An empty list
    // survives, and in a list of texts the number 2 becomes "2".
    EXPECT_EQ(decodeSplitRouteRules(R"({"a": [], "b": ["x", 2], "c": 3, "d": [[1]], "e": [{"name": "r"}]})"),
        (QJsonObject { { "a", QJsonArray {} }, { "b", QJsonArray { "x", "2" } },
            { "e", QJsonArray { QJsonObject { { "name", "r" } } } } }));
}

// A split mode whose rules the controller cannot read pushes nothing at all.
TEST_F(SplitRules, AnAliasThatIsNoTextFailsThePushBeforeAnythingIsSent)
{
    vpn->setGlobalMode(false);
    // The bad alias comes second, after a usable one, so a push that sent rules as it went would
    // be caught. A number inside the alias list throws, whereas an aliasURL that is no list merely
    // yields no rule.
    setRouteRulesByMode({ { "split_proxy_domain_included", QJsonArray { rule("bad", { "ok.com", 42 }) } } });
    EXPECT_THROW(run(vpn->pushSplitRules()), ValueError);
    EXPECT_TRUE(host->calledMethods().isEmpty());
    EXPECT_TRUE(vpn->rulesParams().isEmpty());
}

TEST_F(SplitRules, RemotePopularSitesReplaceTheListAndKeepTheLogosByName)
{
    EXPECT_EQ(popularSites().size(), 3);
    QJsonArray withLogos = popularSites();
    QJsonObject google = withLogos.at(0).toObject();
    google.insert("logo", "data:image/png;base64,AAAA");
    // QJsonArray::at returns a copy, so the changed object has to be put back.
    withLogos.replace(0, google);
    setPopularSites(withLogos);

    ConfigConsts::set("split_routing_popular_sites",
        R"([{"name": "Google", "aliasURL": ["g.test"]}, {"name": "google", "aliasURL": ["h.test"]}])");
    applyPopularSitesConfig();
    const QJsonArray sites = popularSites();
    ASSERT_EQ(sites.size(), 2);
    EXPECT_EQ(sites.at(0).toObject().value("logo"), "data:image/png;base64,AAAA");
    // The unmatched site carries an empty text as its logo, not a missing key, which would compare
    // unequal.
    EXPECT_EQ(sites.at(1).toObject().value("logo"), "") << "names compare exactly";

    // Bad input is refused as a whole: in the third text the valid first entry is not applied
    // either, and the previous list stays.
    for (const char *bad : { "{oops", R"({"name": "x"})", R"([{"name": "x"}, 3])" }) {
        ConfigConsts::set("split_routing_popular_sites", QString::fromLatin1(bad));
        applyPopularSitesConfig();
        EXPECT_EQ(popularSites(), sites) << bad;
    }
}
