#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class VpnModel;

// The remote switches of split routing and the modes the user may choose.
// Process-wide; recomputed at every apply of the remote configuration.

// "routing_modes" as last taken from the remote configuration; the built-in
// value until then. A value that is not a JSON object leaves it unchanged.
QJsonObject routingModesConfig();
void setRoutingModesConfig(const QJsonObject &config);
// Takes "routing_modes" from the remote configuration when it holds an
// object; false (and nothing changed) otherwise.
bool takeRoutingModesConfig();

// The six named flags. Reading a flag that is not one of them throws.
QHash<QString, bool> splitModeFlags();
bool splitModeFlag(const QString &name);

// Derives the flags from routingModesConfig(); when the domain or
// application filters are no longer allowed, a controller using one goes
// back to global routing without a filter.
void applyRoutingModesConfig(VpnModel *vpn);

// One mode the user may choose: its key and its fields ("global",
// "method", and for split modes "filter" and "available"; optionally
// "default_translation_key").
struct RoutingModeEntry
{
    QString key;
    QVariantMap fields;
};
using RoutingModeTable = QList<RoutingModeEntry>;

// Built anew on each call from the tunnel facts and the flags.
RoutingModeTable routingModeTable();
RoutingModeTable routingModeTable(bool helperMode);
std::optional<QVariantMap> routingModeEntry(const RoutingModeTable &table, const QString &modeKey);
// The translation base of a mode's name and description ("<base>_mode",
// "<base>_mode_desc").
QString routingModeNameBase(const QString &modeKey, bool helperMode);

// Joins the remote-configuration apply chain (once per process): the
// routing modes and the popular sites.
void installRoutingConfigSteps();

void resetRoutingModesForTests();
