#pragma once

#include "api/stream_socket.h"
#include "api/tcp_codec.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

// One TCP request: connect, write the masked request, read until the peer
// closes. The first outcome is kept; later events change nothing.
class TcpExchange : public QObject
{
    Q_OBJECT
public:
    TcpExchange(const QString &host, quint16 port, std::chrono::milliseconds timeout);
    ~TcpExchange() override;

    // Connects and sends `masked` once connected.
    void start(const QByteArray &masked);
    bool hasResult() const { return m_result.has_value(); }
    TcpResult result() const { return m_result.value_or(TcpResult {}); }
    // Socket destroyed, timer stopped; safe to call twice.
    void close();

Q_SIGNALS:
    void finished();

private:
    void complete(const TcpResult &result);
    void onConnected();
    void onSocketError();
    void onReadyRead();
    void onReplyDone();

    QString m_host;
    quint16 m_port;
    std::chrono::milliseconds m_timeout;
    QByteArray m_request;
    QByteArray m_buffer;
    QPointer<StreamSocket> m_socket;
    QTimer m_timer;
    bool m_connected = false;
    bool m_replyDone = false;
    std::optional<TcpResult> m_result;
};
