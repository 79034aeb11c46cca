#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// The local HTTP proxy of the simulated tunnel host. It accepts CONNECT
// requests and absolute-form requests ("GET http://host:port/path") on
// 127.0.0.1 and relays them, but only to loopback targets: any other target
// is refused with 403 and nothing is contacted.
class LoopbackProxy : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackProxy(QObject *parent = nullptr);
    ~LoopbackProxy() override;

    // Port 0 picks a free port. Returns false when it cannot listen.
    bool start(quint16 port);
    // Stops listening and drops every open relay.
    void stop();
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

    // Targets refused because they were not loopback ("host:port").
    QStringList refusedTargets() const { return m_refused; }
    // Targets relayed to ("host:port"), in arrival order.
    QStringList relayedTargets() const { return m_relayed; }

    // The loopback address for a target host, or a null address when the
    // host is not loopback. Names other than "localhost" are never resolved.
    static QHostAddress loopbackTarget(const QString &host);

Q_SIGNALS:
    void refused(const QString &target);

private:
    class Session;
    void onNewConnection();
    QTcpServer m_server;
    QList<QPointer<Session>> m_sessions;
    QStringList m_refused;
    QStringList m_relayed;
    friend class Session;
};
