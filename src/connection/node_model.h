#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ApiService;
class VpnModel;

// Nodes and regions, shared by every screen. Notifies after every change;
// loading, tests and the selection come with the node work.
class NodeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")

public:
    NodeModel(ApiService *api, VpnModel *vpn, QObject *parent = nullptr);

    ApiService *api() const { return m_api; }
    VpnModel *vpn() const { return m_vpn; }

    QJsonArray rawNodes; // the node list as last received
    // type -> region -> nodes, as received, until the node record exists
    QMap<QString, QMap<QString, QJsonArray>> nodesByType;
    QMap<QString, QMap<QString, QJsonArray>> disabledNodesByType;
    QMap<QString, QMap<QString, QString>> regionNames; // language -> region -> name
    QMap<QString, int> regionWeights;
    QSet<QString> regions;
    std::optional<QVariantMap> selection;
    QSet<QString> failedFlagCountries;
    bool regionTestRunning = false;
    bool silentSelectRunning = false;

Q_SIGNALS:
    void changed();

private:
    ApiService *m_api = nullptr;
    VpnModel *m_vpn = nullptr;
};
