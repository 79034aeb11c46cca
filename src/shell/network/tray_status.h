#pragma once

#include <QString>
#include <QStringList>

class LocaleModel;
class NodeModel;
class VpnModel;

// The status-bar menu's status line: the connection state with the current
// region's name while connected.
QString trayStatusText(const VpnModel &vpn, const NodeModel *nodes, const LocaleModel &locale);
// The status keys in the order they are tried while connected.
QStringList trayStatusKeys(bool connected, int internetStatus, int runningVerifications);
// A region's name: the node list's name for the language, else its
// translation, else the code itself.
QString regionDisplayName(const QString &region, const NodeModel *nodes, const LocaleModel &locale);
