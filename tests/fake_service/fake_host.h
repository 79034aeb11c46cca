#pragma once

#include "tests/fake_service/fake_types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

// One fake API server on 127.0.0.1: an HTTP/1.1 port (JSON POST, GET with a
// query, legacy "/light/dispatch/v2?cmd=..." forms) and a port for the masked
// TCP protocol. Both share the handlers, the fault script and the record.
// Every port is picked by the system unless given.
class FakeHost : public QObject
{
    Q_OBJECT
public:
    explicit FakeHost(QObject *parent = nullptr);
    FakeHost(quint16 httpPort, quint16 tcpPort, QObject *parent = nullptr);
    ~FakeHost() override;

    bool isListening() const;
    quint16 httpPort() const;
    quint16 tcpPort() const;
    QString httpBase() const; // "http://127.0.0.1:<port>"
    QString tcpBase() const; // "tcp://127.0.0.1:<port>"

    // Handlers of this host come before the shared ones (FakeEndpoints).
    void handle(const QString &key, FakeHandler handler, FakeEndpointOptions options = {});
    void addFault(const FakeFault &fault);
    void clearFaults();
    // Requests caught by a Hold fault and not answered yet; releasing answers
    // them now, in the order they came (a request whose client left is
    // skipped), and ends the Hold faults.
    int heldCount() const { return int(m_held.size()); }
    void releaseHeld();
    // On by default: a request with a wrong "sign" gets a 401 "invalid sign".
    void setSignatureCheck(bool on) { m_checkSign = on; }

    QList<FakeRequest> requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // Closes both ports and every open connection (a later request is refused).
    void stop();

    // Exposed for tests of the fake itself.
    static bool signatureMatches(const FakeRequest &request);
    // The reply object a TCP client gets for a reply written for HTTP: the
    // value under "data", or the "error" map marked as failed.
    static QByteArray tcpReplyBody(const QByteArray &httpBody);

Q_SIGNALS:
    void requestReceived(const FakeRequest &request);
    void requestHeld(const FakeRequest &request);

private:
    struct Connection
    {
        QByteArray buffer;
        bool tcp = false;
        bool handled = false;
    };
    void listen(quint16 httpPort, quint16 tcpPort);
    void accept(QTcpServer *server, bool tcp);
    void onData(QTcpSocket *socket);
    bool parseHttp(Connection &conn, FakeRequest &request);
    bool parseTcp(Connection &conn, FakeRequest &request);
    void dispatch(QTcpSocket *socket, bool tcp, FakeRequest request);
    FakeReply answer(const FakeRequest &request) const;
    void send(QTcpSocket *socket, bool tcp, const FakeReply &reply);
    void sendRaw(QTcpSocket *socket, const QByteArray &bytes);
    std::optional<FakeFault> takeFault(const FakeRequest &request);

    QTcpServer m_http;
    QTcpServer m_tcp;
    QHash<QTcpSocket *, Connection> m_connections;
    QHash<QString, FakeEndpoints::Entry> m_handlers;
    QList<FakeFault> m_faults;
    QList<FakeRequest> m_requests;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        bool tcp = false;
        FakeRequest request;
    };
    QList<Held> m_held;
    bool m_checkSign = true;
};
