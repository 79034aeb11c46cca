#pragma once

#include "connection/node_model.h"

#include <QByteArray>
#include <QJsonArray>
#include <QSet>
#include <QString>

#include <optional>

// The groups of one node list: enabled and disabled nodes by type then
// region, and every region in the order it first appears.
struct NodeGroups
{
    QMap<QString, RegionGroups> enabled;
    QMap<QString, RegionGroups> disabled;
    QStringList regions;
};
// Elements that are not objects, or lack type or region, are skipped.
NodeGroups groupNodes(const QJsonArray &list);

// The legacy reply's "data"."node" lists joined in the reply's own key order
// (a parsed QJsonObject would sort them). Values that are not lists are
// skipped; none when the text is not a JSON object.
std::optional<QJsonArray> legacyNodeList(const QByteArray &replyText);

// The country of a region code: the part before the first "_", lower-cased.
QString countryOfRegion(const QString &region, bool twAsCn = false);
// "assets/images/flag/<country>.png", or the alias flag for a country whose
// flag failed, while regions are masked, or when the code from the server is
// not [a-z0-9]+ (it becomes part of a path).
QString flagAssetPathFor(const QString &region, const QSet<QString> &failedCountries, bool regionMasking,
    const QString &aliasFlagPath);

// The three country values kept in the setting "countryCode" as
// "<chosen>_<auto|detected>".
struct CountryValues
{
    QString chosen;
    bool automatic = true;
    QString detected;
    static CountryValues fromSetting(const std::optional<QString> &countryCode);
    QString settingText() const;
};

// A country-dependent switch text: "ALL" or a "|"-list holding the chosen
// country, else a plain truth text.
bool isCountrySwitchText(const QString &text, const QString &chosenCountry);
