/*
 * Stores the user's split routing rules and turns them, with the remote configuration, into two
 * texts: a regular expression for domains and a comma-separated list of networks. Rules are loaded
 * from preferences on first use and then held in memory, as is the list of popular sites. Changing
 * the rules in memory and saving them are separate calls, so a lasting change needs both.
 * buildSplitRules() works on the rules passed to it and sorts their aliases into addresses and
 * domain patterns.
 */
#include "connection/split_rules.h"

#include "api/config_consts.h"
#include "core/app_log.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "core/value_error.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kSettingsKey = QStringLiteral("splitRouteRules");

// An empty optional means not loaded or not set yet, which differs from an empty object or list:
// those count as values and trigger no loading.
struct State
{
    std::optional<QJsonObject> rules;
    std::optional<QJsonArray> sites;
};

State &state()
{
    static State s;
    return s;
}

// Keeps an unset key apart from an empty text. A caller's value_or() fallback applies only to the
// unset key.
std::optional<QString> remoteText(const QString &key)
{
    const QVariant value = ConfigConsts::value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

bool isIpv4Literal(const QString &text)
{
    // Dotted quads only: the short forms some parsers accept are no literal here.
    static const QRegularExpression quad(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    QHostAddress address;
    return quad.match(text).hasMatch() && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool isIpv6Literal(const QString &text)
{
    QHostAddress address;
    return text.contains(QLatin1Char(':')) && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// An ordered set: the first place of a network wins.
struct Networks
{
    QStringList order;
    QSet<QString> seen;
    void add(const QString &network)
    {
        if (!seen.contains(network)) {
            seen.insert(network);
            order << network;
        }
    }
};

QJsonObject rule(const QString &name, const QStringList &aliases)
{
    return { { QStringLiteral("name"), name },
        { QStringLiteral("aliasURL"), QJsonArray::fromStringList(aliases) },
        { QStringLiteral("matchType"), QStringLiteral("contains") } };
}

} // namespace

QJsonObject routeRulesByMode()
{
    if (!state().rules)
        state().rules = loadSplitRouteRules();
    return *state().rules;
}

// Changes memory only; saveSplitRouteRules() writes to the preferences.
void setRouteRulesByMode(const QJsonObject &rules)
{
    state().rules = rules;
}

// Lets a caller ask without causing the load that routeRulesByMode() would start.
bool routeRulesLoaded()
{
    return state().rules.has_value();
}

// The "default" entry stands for the remote domain rules: buildSplitRules() adds those only for a
// mode whose list contains it.
QJsonObject defaultSplitRouteRules()
{
    QJsonObject rules;
    for (const char *key :
        { "split_tun_domain_included", "split_proxy_domain_included", "split_net_ext_domain_included",
            "split_tun_domain_excluded", "split_proxy_domain_excluded", "split_net_ext_domain_excluded" })
        rules.insert(QLatin1String(key),
            QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("default") } } });
    return rules;
}

// The first element decides how a mode's list is read. For {"a":[{}],"b":[5],"c":[]} the result
// keeps a and c and drops b. Text that is not a JSON object gives no rules at all.
QJsonObject decodeSplitRouteRules(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    QJsonObject rules;
    const QJsonObject stored = doc.object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QJsonArray list = it.value().toArray();
        if (!list.isEmpty() && list.first().isObject()) {
            for (const QJsonValue &element : list) {
                if (!element.isObject())
                    return {}; // one element that is no rule spoils the whole text
            }
            rules.insert(it.key(), list);
        } else if (list.isEmpty() || list.first().isString()) {
            // Every element becomes text here, even a later object. Such lists are kept, but
            // buildSplitRules() skips entries that are not objects.
            QJsonArray texts;
            for (const QJsonValue &element : list)
                texts.append(jsonText(element));
            rules.insert(it.key(), texts);
        }
    }
    return rules;
}

// Only absent text brings in the defaults and writes them. Empty or broken text is decoded to no
// rules and the stored value is left as it is. Either function may be empty; an empty reader
// counts as nothing stored.
QJsonObject loadSplitRouteRules(const RulesTextReader &read, const RulesTextWriter &write)
{
    const std::optional<QString> text = read ? read() : std::nullopt;
    if (!text) {
        const QJsonObject rules = defaultSplitRouteRules();
        if (write)
            write(QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact)));
        return rules;
    }
    return decodeSplitRouteRules(*text);
}

QJsonObject loadSplitRouteRules()
{
    // Without a preferences store the defaults are returned and nothing is written.
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    return loadSplitRouteRules(
        [prefs]() -> std::optional<QString> {
            if (!prefs)
                return std::nullopt;
            try {
                return prefs->getString(kSettingsKey);
            } catch (...) {
                return QString(); // a value of another type is unreadable, not absent
            }
        },
        [prefs](const QString &text) {
            if (prefs)
                spawnGuarded(prefs->setString(kSettingsKey, text));
        });
}

void saveSplitRouteRules(const QJsonObject &rules)
{
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
        spawnGuarded(prefs->setString(
            kSettingsKey, QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact))));
}

// Turns google.com into google\.com; unescaped, the dot would match any character and let
// googlexcom through.
QString escapeRulePattern(const QString &text)
{
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    // Room for the longest result, in which every character is escaped.
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// x must already be escaped, since it goes into the pattern as it is. For example.com, "wildcard"
// matches the name itself and a.example.com but not myexample.com, because a dot or the start must
// come before it. An unknown type is treated as "contains".
QString rulePatternFor(const QString &matchType, const QString &x)
{
    if (matchType == QLatin1String("equals"))
        return QLatin1Char('^') + x + QLatin1Char('$');
    if (matchType == QLatin1String("wildcard"))
        return QStringLiteral("(?:^|.*\\.)") + x + QLatin1Char('$');
    if (matchType == QLatin1String("startswith"))
        return QLatin1Char('^') + x + QStringLiteral(".*");
    if (matchType == QLatin1String("endswith"))
        return QStringLiteral(".*") + x + QLatin1Char('$');
    return QStringLiteral(".*") + x + QStringLiteral(".*");
}

// Included modes match names that fit a pattern or the remote rules; excluded modes use a negative
// lookahead to match names that fit none of the patterns. The alias a.com of type "contains" gives
// (?:.*a\.com.*) when included and ^(?!.*(?:.*a\.com.*)).*$ when excluded, both without the
// default entry.
QString buildRulesRegex(bool hasDefault, const QStringList &patterns, const QString &modeKey)
{
    const bool excluded = modeKey.contains(QLatin1String("excluded"));
    QString d;
    if (hasDefault)
        d = remoteText(excluded ? QStringLiteral("split_routing_domain_excluded_rules")
                                : QStringLiteral("split_routing_domain_included_rules"))
                .value_or(QString());
    // Without patterns a group is used that cannot match, because it wants the start of the text
    // after a hyphen. An empty group would match everything, so an included mode would take every
    // name and an excluded mode none.
    const QString g = patterns.isEmpty()
        ? QStringLiteral("(?:-^-^-)")
        : QStringLiteral("(?:") + patterns.join(QLatin1Char('|')) + QLatin1Char(')');
    if (!excluded)
        return hasDefault ? QLatin1Char('(') + g + QStringLiteral(")|(") + d + QLatin1Char(')') : g;
    return QStringLiteral("^(?!.*") + g + QLatin1Char(')')
        + (hasDefault ? QLatin1Char('(') + d + QLatin1Char(')') : QString()) + QStringLiteral(".*$");
}

QStringList configCidrRules()
{
    static const QRegularExpression separators(QStringLiteral("[\\s,|]+"));
    QStringList networks;
    const QString text = remoteText(QStringLiteral("split_routing_cidr_included_rules")).value_or(QString());
    for (const QString &piece : text.split(separators)) {
        if (isIpOrCidr(piece))
            networks << normaliseCidr(piece);
    }
    return networks;
}

bool isIpOrCidr(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    const QString address = slash < 0 ? t : t.left(slash);
    const bool v4 = isIpv4Literal(address);
    if (!v4 && !isIpv6Literal(address))
        return false;
    if (slash < 0)
        return true;
    const QString rest = t.mid(slash + 1);
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    if (!digits.match(rest).hasMatch())
        return false;
    bool ok = false;
    const int prefix = rest.toInt(&ok);
    // ok is false for a number too large for an int, which the digit test lets through.
    return ok && prefix >= 0 && prefix <= (v4 ? 32 : 128);
}

QString normaliseCidr(const QString &text)
{
    const QString t = text.trimmed();
    if (t.contains(QLatin1Char('/')))
        return t;
    return t + (isIpv6Literal(t) ? QStringLiteral("/128") : QStringLiteral("/32"));
}

// filter decides whether networks are collected, while modeKey selects the rule list and the
// direction of the expression, so the two must describe the same mode. A dynamic call with an
// application filter returns two empty texts.
SplitRulesTexts buildSplitRules(
    const QString &modeKey, const QString &filter, bool dynamic, const QJsonObject &rulesByMode)
{
    SplitRulesTexts out;
    const bool included = filter.contains(QLatin1String("domain_included"));
    Networks networks;
    if (!dynamic) {
        // Outside dynamic mode the user's rules are ignored. An empty but present
        // split_tunnel_rules still wins over the included domain rules.
        out.rules
            = remoteText(QStringLiteral("split_tunnel_rules"))
                  .value_or(
                      remoteText(QStringLiteral("split_routing_domain_included_rules")).value_or(QString()));
        if (included) {
            for (const QString &network : configCidrRules())
                networks.add(network);
        }
    } else if (filter.contains(QLatin1String("domain"))) {
        bool hasDefault = false;
        QStringList patterns;
        const QJsonValue list = rulesByMode.value(modeKey);
        for (const QJsonValue &element : list.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject entry = element.toObject();
            // Case does not matter, and aliases in a default entry are not read.
            if (jsonText(entry.value(QStringLiteral("name"))).toLower() == QLatin1String("default")) {
                hasDefault = true;
                continue;
            }
            const QJsonValue type = entry.value(QStringLiteral("matchType"));
            const QString matchType
                = type.isUndefined() || type.isNull() ? QStringLiteral("contains") : jsonText(type);
            const QJsonValue aliases = entry.value(QStringLiteral("aliasURL"));
            if (!aliases.isArray())
                continue;
            for (const QJsonValue &alias : aliases.toArray()) {
                // One alias of another type ends the whole build, so no partial rule set is
                // returned.
                if (!alias.isString())
                    throw ValueError(QStringLiteral("A split rule alias is not a text: ") + jsonText(alias));
                const QString a = alias.toString().trimmed();
                if (isIpOrCidr(a)) {
                    if (included)
                        networks.add(normaliseCidr(a));
                } else {
                    patterns << rulePatternFor(matchType, escapeRulePattern(a));
                }
            }
        }
        out.rules = buildRulesRegex(hasDefault, patterns, modeKey);
        // Configured networks come after the user's own, and one listed in both keeps its earlier
        // place.
        if (included && hasDefault) {
            for (const QString &network : configCidrRules())
                networks.add(network);
        }
    }
    out.cidrRules = networks.order.join(QLatin1Char(','));
    return out;
}

QJsonArray builtinPopularSites()
{
    return {
        rule(QStringLiteral("Google"),
            { QStringLiteral("google.com"), QStringLiteral("google.co.uk"), QStringLiteral("gstatic.com") }),
        rule(QStringLiteral("YouTube"), { QStringLiteral("youtube.com"), QStringLiteral("ytimg.com") }),
        rule(QStringLiteral("Facebook"), { QStringLiteral("facebook.com"), QStringLiteral("fbcdn.net") })
    };
}

QJsonArray popularSites()
{
    if (!state().sites)
        state().sites = builtinPopularSites();
    return *state().sites;
}

void setPopularSites(const QJsonArray &sites)
{
    state().sites = sites;
}

// Replaces the list as a whole or not at all: the new one is built aside, and one entry that is
// not an object leaves the current list in place.
void applyPopularSitesConfig()
{
    const std::optional<QString> text = remoteText(QStringLiteral("split_routing_popular_sites"));
    if (!text)
        return;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        debugLog(QStringLiteral("Popular sites are not a JSON list: ") + *text);
        return;
    }
    const QJsonArray current = popularSites();
    QJsonArray sites;
    for (const QJsonValue &value : doc.array()) {
        if (!value.isObject()) {
            debugLog(QStringLiteral("A popular site is not a map: ") + jsonText(value));
            return;
        }
        QJsonObject site = value.toObject();
        QString logo;
        // Logos are carried over by name from the current list, the first match winning. A site
        // with a new name gets an empty logo.
        for (const QJsonValue &old : current) {
            const QJsonObject oldSite = old.toObject();
            if (oldSite.value(QStringLiteral("name")) == site.value(QStringLiteral("name"))) {
                logo = jsonText(oldSite.value(QStringLiteral("logo")));
                break;
            }
        }
        // Overwrites a logo that came with the remote entry.
        site.insert(QStringLiteral("logo"), logo);
        sites.append(site);
    }
    setPopularSites(sites);
}

// Clears memory only; the next routeRulesByMode() reads the stored preferences again.
void resetSplitRulesForTests()
{
    state() = State {};
}
