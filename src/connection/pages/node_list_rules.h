#pragma once

#include "connection/country_names.h"
#include "connection/node.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// The pure rules of the nodes page and the region card, kept apart from the
// views so tests read them directly.

// A region with a weight comes first, by weight, then by lower-cased code;
// regions without a weight come last.
bool compareRegions(const QString &a, const QString &b, const QMap<QString, int> &weights);

// Countries in the order of their first region; "tw" stays "tw" here.
using CountryGroups = QList<QPair<QString, QStringList>>;
CountryGroups groupRegionsByCountry(const QStringList &sortedRegions);

// The n-th country reads "n", its k-th region "n - k", a region named like
// its country "n".
QMap<QString, QString> maskedIndexes(const CountryGroups &groups);

// One tab of the nodes page: the node type it lists and its label.
struct NodesTab
{
    QString type;
    QString label;
};
using TranslateFirst = std::function<QString(const QStringList &keys)>;
QList<NodesTab> nodesTabs(bool admin, bool freeSignup, const TranslateFirst &translateFirst);
// Whether the free-signup list takes the first tab.
bool freeSignupShown(bool newUser, bool admin, bool signupEnabledEmpty, bool signupDisabledEmpty);

// "country_icon_hidden" as "us|ALL"; administrators always see the button.
bool countryButtonHidden(const QString &hiddenList, const QString &chosenCountry, bool admin);

// The small dimmed lines under an administrator's node row.
QStringList nodeSubtitleLines(const Node &node);
// The row's title: name, else id, else ip, with " (provider)".
QString nodeRowTitle(const Node &node);
// "" normal, "red" an unselected disabled node, "amber" the selected one.
QString nodeRowColour(const Node &node, bool selected);

// The message split at "{{country}}" with the name in bold between parts.
QString countryMessageRichText(const QString &message, const QString &countryName);
