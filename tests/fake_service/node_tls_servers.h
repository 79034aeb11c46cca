#pragma once

#include "tests/fake_service/test_ca.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>

#include <memory>
#include <optional>

// What one fake node does with a state request.
struct NodeScript
{
    enum class Fault {
        None,
        WrongT, // answers with another node's "t"
        NoBlankLine, // a head without the blank line
        NonJsonBody,
        Hang, // reads the request and never answers
        CloseWithoutReply,
        OtherNameCertificate, // valid, but for another host name
        OtherCaCertificate, // for the right name, from an untrusted authority
        HugeBody, // a body past the client's cap
        HangHandshake, // accepts TCP and never speaks TLS
    };
    QString host; // the certificate's name and the reply's "t"
    int replyDelayMs = 0; // waits before answering
    std::optional<qint64> delay; // the reply's "delay"
    QJsonObject extra; // merged into the reply ("node_tree", "hostname", ...)
    Fault fault = Fault::None;
    QString wrongT = QStringLiteral("other.node.test");
    qsizetype hugeBytes = 70 * 1024;
};

// One fake node on 127.0.0.1, on a port of its own.
class FakeNodeServer : public QObject
{
public:
    FakeNodeServer(const TestCa &ca, const TestCa &otherCa, NodeScript script, QObject *parent = nullptr);
    quint16 port() const;
    const NodeScript &script() const { return m_script; }
    NodeScript &script() { return m_script; }
    const QStringList &requests() const { return m_requests; }
    int connections() const { return m_connections; }

private:
    void serve(QTcpSocket *socket);
    QByteArray replyFor() const;

    NodeScript m_script;
    QSslServer m_tls;
    QTcpServer m_plain;
    QStringList m_requests;
    int m_connections = 0;
};

// A set of fake nodes sharing one test authority.
class NodeTlsServers
{
public:
    NodeTlsServers();
    FakeNodeServer *add(NodeScript script);
    const TestCa &ca() const { return m_ca; }
    QList<FakeNodeServer *> servers() const;

    // The JSON of a node record pointing at a server.
    static QJsonObject nodeJson(const FakeNodeServer &server, const QString &type = QStringLiteral("vip"),
        const QString &region = QStringLiteral("jp"));

private:
    TestCa m_ca;
    TestCa m_otherCa { QStringLiteral("Untrusted Test CA") };
    std::vector<std::unique_ptr<FakeNodeServer>> m_servers;
};
