#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The texts the tunnel gets in split routing: a regular expression over host
// names ("rules") and a comma-separated list of IP networks ("cidrRules"),
// built from the user's rules per mode key and the remote defaults.

// The user's rules: mode key -> array of rule objects (or of texts, which
// make no rules). Read from the settings on first use.
QJsonObject routeRulesByMode();
void setRouteRulesByMode(const QJsonObject &rules);
bool routeRulesLoaded();

// The map stored under "splitRouteRules". Absent: the six-member default,
// written back at once. Unreadable: an empty map, the stored text untouched.
using RulesTextReader = std::function<std::optional<QString>()>;
using RulesTextWriter = std::function<void(const QString &text)>;
QJsonObject loadSplitRouteRules();
QJsonObject loadSplitRouteRules(const RulesTextReader &read, const RulesTextWriter &write);
void saveSplitRouteRules(const QJsonObject &rules);
QJsonObject defaultSplitRouteRules();
// The decoded text; an empty map for anything it cannot read.
QJsonObject decodeSplitRouteRules(const QString &text);

// A backslash before each regular-expression metacharacter, nothing else.
QString escapeRulePattern(const QString &text);
// The pattern of one escaped alias for a match type.
QString rulePatternFor(const QString &matchType, const QString &escaped);
QString buildRulesRegex(bool hasDefault, const QStringList &patterns, const QString &modeKey);
// The remote default networks, valid ones only, normalised, in order.
QStringList configCidrRules();
bool isIpOrCidr(const QString &text);
QString normaliseCidr(const QString &text);

// What one push would hand the tunnel. No rules text: leave it as it was.
struct SplitRulesTexts
{
    std::optional<QString> rules;
    QString cidrRules;
};
// filter: the filter of the mode's table entry ("" when none). Throws
// ValueError for an alias that is not a text.
SplitRulesTexts buildSplitRules(
    const QString &modeKey, const QString &filter, bool dynamic, const QJsonObject &rulesByMode);

// The sites offered for quick adding; the remote list replaces them, keeping
// the logos fetched so far by name.
QJsonArray popularSites();
void setPopularSites(const QJsonArray &sites);
QJsonArray builtinPopularSites();
void applyPopularSitesConfig();

void resetSplitRulesForTests();
