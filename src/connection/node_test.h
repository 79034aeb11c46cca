#pragma once

#include "connection/node.h"
#include "platform/tcp_connect.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class NodeModel;

// How node tests reach the nodes. Each attempt is bounded, so a silent node
// cannot hold a region choice open; tests shorten the bounds and replace the
// connector.
struct NodeTestSetup
{
    std::chrono::milliseconds attemptDeadline { 10000 };
    qsizetype maxReplyBytes = 64 * 1024;
    std::function<QCoro::Task<TcpConnectResult>(QHostAddress, quint16, std::chrono::milliseconds)> connector
        = connectTcp;
    // Trusted besides the system's roots, for node tests only.
    QList<QSslCertificate> extraRoots;
};

using NodeResultCallback = std::function<void(NodePtr)>;
using NodeErrorCallback = std::function<void(QString)>;

// Asks one node for its state over TLS and writes the answer into it. True
// when the node answered correctly. A newer first attempt on the same node
// cancels this one ("Speed test cancelled").
QCoro::Task<bool> testNode(NodeModel &model, NodePtr node, NodeResultCallback onResult,
    NodeErrorCallback onError, bool firstAttempt, std::optional<qint64> testId = std::nullopt);

// A DNS name or an IP literal: the only hosts that may enter the request.
bool isValidNodeHost(const QString &host);
// "GET /system/state?..." as sent to the node.
QString nodeTestRequest(const QString &host, const QString &ip, const QString &isp, const QString &ispKeyword,
    const QString &country);
