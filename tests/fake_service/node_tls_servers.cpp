/*
 * Runs fake nodes on loopback that speak HTTP over TLS, each following its own script. The
 * constructor picks listener and certificate from the script once, while request handling reads
 * the script again for each request. Changes made through script() therefore reach later replies,
 * but a handshake fault or another certificate name has to be set before the node is built.
 */
#include "tests/fake_service/node_tls_servers.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

FakeNodeServer::FakeNodeServer(const TestCa &ca, const TestCa &otherCa, NodeScript script, QObject *parent)
    : QObject(parent)
    , m_script(std::move(script))
{
    using Fault = NodeScript::Fault;
    if (m_script.fault == Fault::HangHandshake) {
        m_plain.listen(QHostAddress::LocalHost, 0);
        connect(&m_plain, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several queued connections, hence the loop. The sockets are
            // kept open but never read, so a client's TLS handshake gets no answer.
            while (QTcpSocket *socket = m_plain.nextPendingConnection()) {
                ++m_connections;
                socket->setParent(this);
            }
        });
        return;
    }
    // The two certificate faults fail different checks: one has the usual authority but a wrong
    // name, the other the right name but a different authority.
    TestCa::Identity identity;
    if (m_script.fault == Fault::OtherNameCertificate)
        identity = ca.issue(QStringLiteral("somebody.else.test"));
    else if (m_script.fault == Fault::OtherCaCertificate)
        identity = otherCa.issue(m_script.host);
    else
        identity = ca.issue(m_script.host);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity.certificate);
    config.setPrivateKey(identity.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_tls.setSslConfiguration(config);
    // Port 0 lets the system choose a free port, which port() reads back.
    m_tls.listen(QHostAddress::LocalHost, 0);
    // QSslServer queues a socket after its handshake, so serve() starts on an encrypted stream.
    connect(&m_tls, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_tls.nextPendingConnection())
            serve(socket);
    });
}

quint16 FakeNodeServer::port() const
{
    return m_script.fault == NodeScript::Fault::HangHandshake ? m_plain.serverPort() : m_tls.serverPort();
}

QByteArray FakeNodeServer::replyFor() const
{
    using Fault = NodeScript::Fault;
    // Insertion order sets precedence: "t" and a scripted delay overwrite the same keys in extra,
    // while "tls_mode" from extra wins over the default "31".
    QJsonObject body = m_script.extra;
    body.insert(QStringLiteral("t"), m_script.fault == Fault::WrongT ? m_script.wrongT : m_script.host);
    if (!body.contains(QStringLiteral("tls_mode")))
        body.insert(QStringLiteral("tls_mode"), QStringLiteral("31"));
    if (m_script.delay)
        body.insert(QStringLiteral("delay"), *m_script.delay);
    QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (m_script.fault == Fault::NonJsonBody)
        text = QByteArrayLiteral("<html>busy</html>");
    // Leading spaces are legal JSON whitespace, so the body still parses and only its size is
    // unusual: 70 * 1024 gives 71680 bytes before the text.
    if (m_script.fault == Fault::HugeBody)
        text = QByteArray(m_script.hugeBytes, ' ') + text;
    // No Content-Length is sent, so the body ends where the connection closes.
    const QByteArray head
        = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close");
    if (m_script.fault == Fault::NoBlankLine)
        return head + QByteArrayLiteral("\r\n");
    return head + QByteArrayLiteral("\r\n\r\n") + text;
}

void FakeNodeServer::serve(QTcpSocket *socket)
{
    ++m_connections;
    socket->setParent(this);
    // A request may arrive in several pieces. The lambda's shared buffer collects them until the
    // blank line that ends the head.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (!buffer->contains("\r\n\r\n"))
            return;
        // Recorded before the faults are looked at, so unanswered requests show up in requests()
        // too.
        m_requests << QString::fromUtf8(*buffer);
        buffer->clear();
        using Fault = NodeScript::Fault;
        if (m_script.fault == Fault::Hang)
            return;
        if (m_script.fault == Fault::CloseWithoutReply) {
            socket->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> guard(socket);
        // The socket is the timer's context, so a client that leaves early cancels the reply. The
        // reply is built when the timer fires, and disconnectFromHost() lets pending bytes go out
        // first.
        QTimer::singleShot(m_script.replyDelayMs, socket, [this, guard] {
            if (!guard)
                return;
            guard->write(replyFor());
            guard->disconnectFromHost();
        });
    });
}

NodeTlsServers::NodeTlsServers() = default;

FakeNodeServer *NodeTlsServers::add(NodeScript script)
{
    m_servers.push_back(std::make_unique<FakeNodeServer>(m_ca, m_otherCa, std::move(script)));
    // The pointer stays valid as the vector grows, because only the unique_ptr moves. Ownership
    // remains here.
    return m_servers.back().get();
}

QList<FakeNodeServer *> NodeTlsServers::servers() const
{
    QList<FakeNodeServer *> out;
    for (const auto &s : m_servers)
        out << s.get();
    return out;
}

QJsonObject NodeTlsServers::nodeJson(const FakeNodeServer &server, const QString &type, const QString &region)
{
    // Id and port are both the port number as text, which keeps ids distinct among running
    // servers.
    return QJsonObject {
        { QStringLiteral("mode"), type },
        { QStringLiteral("id"), QString::number(server.port()) },
        { QStringLiteral("name"), server.script().host },
        { QStringLiteral("host"), server.script().host },
        { QStringLiteral("ip"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("port"), QString::number(server.port()) },
        { QStringLiteral("region"), region },
    };
}
