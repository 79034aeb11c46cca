#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/socket.h>

// A loopback HTTP server that answers with exactly the bytes a test scripts
// and records every request as it arrived, byte for byte. Each request gets
// the next step of the script (the last step repeats); a step answers on the
// socket it is given and may keep the connection for later requests.
class RawHttpServer
{
public:
    struct Arrival
    {
        QByteArray requestLine;
        QByteArray head; // request line and headers
        QByteArray body;
    };
    using Step = std::function<void(QTcpSocket *)>;

    explicit RawHttpServer(QList<Step> script)
        : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    const QList<Arrival> &arrivals() const { return m_arrivals; }

    // Steps.
    static Step answer(QByteArray bytes, bool close = true)
    {
        return [bytes, close](QTcpSocket *s) {
            s->write(bytes);
            if (close)
                s->disconnectFromHost();
        };
    }
    static Step closeAtOnce()
    {
        return [](QTcpSocket *s) { s->disconnectFromHost(); };
    }
    static Step reset()
    {
        return [](QTcpSocket *s) {
            const linger hard { 1, 0 };
            ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            s->abort();
        };
    }
    // `head`, then `total` body bytes written as the peer takes them (never
    // more in flight than a few chunks), one chunk every `intervalMs`; the
    // connection stays open afterwards.
    static Step stream(QByteArray head, qint64 total, QByteArray chunk, int intervalMs = 0)
    {
        return [head, total, chunk, intervalMs](QTcpSocket *s) {
            s->write(head);
            auto sent = std::make_shared<qint64>(0);
            auto *timer = new QTimer(s);
            QPointer<QTcpSocket> guard(s);
            QObject::connect(timer, &QTimer::timeout, s, [guard, timer, sent, total, chunk] {
                if (!guard || guard->state() != QAbstractSocket::ConnectedState || *sent >= total) {
                    timer->stop();
                    return;
                }
                if (guard->bytesToWrite() > 4 * chunk.size())
                    return;
                const QByteArray piece = chunk.left(qMin<qint64>(chunk.size(), total - *sent));
                guard->write(piece);
                *sent += piece.size();
            });
            timer->start(intervalMs);
        };
    }

private:
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = buffer.left(headEnd);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
            }
            if (buffer.size() < headEnd + 4 + length)
                return;
            m_arrivals.append({ head.left(head.indexOf("\r\n")), head, buffer.mid(headEnd + 4, length) });
            buffer.remove(0, headEnd + 4 + length);
            const Step step = m_script.value(qMin(m_arrivals.size() - 1, m_script.size() - 1));
            if (step)
                step(socket);
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    QList<Step> m_script;
    QList<Arrival> m_arrivals;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Last, so its sockets go before what their handlers touch.
    QTcpServer m_server;
};
