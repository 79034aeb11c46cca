#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;

// A non-blocking TCP client socket on the event loop. Unlike QTcpSocket, which
// reads a connection reset as an orderly close, it tells the two apart: the
// peer's close ends the stream with `endOfStream`, a reset is an error.
class StreamSocket final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StreamSocket)
public:
    explicit StreamSocket(QObject *parent = nullptr);
    ~StreamSocket() override;

    // Looks the name up, then tries its addresses in turn.
    void connectToHost(const QString &host, quint16 port);
    // Queues the bytes and sends what the socket takes now; false (with the
    // error set) when the socket refuses at once.
    bool write(const QByteArray &bytes);
    QByteArray readAll();
    // Drops the connection at once; no signal follows.
    void abort();

    bool isConnected() const { return m_connected; }
    // "Connection refused", "Connection reset by peer", ...
    QString errorString() const { return m_errorString; }
    // "ConnectionRefusedError", "ConnectionResetError", "HostNotFoundError", ...
    QString errorName() const { return m_errorName; }

Q_SIGNALS:
    void connected();
    void readyRead();
    // The peer closed its side in order; every byte has been read.
    void endOfStream();
    // Connect failure, reset or any other socket failure; the socket is closed.
    void errorOccurred();

private:
    void tryNextAddress();
    void onWritable();
    void onReadable();
    void fail(int error);
    void failWith(const QString &text, const QString &name);
    bool flush();
    void closeDescriptor();

    QList<QHostAddress> m_addresses;
    quint16 m_port = 0;
    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    bool m_connected = false;
    int m_lookupId = -1;
    int m_lastConnectError = 0;
    QByteArray m_pendingWrite;
    QByteArray m_readBuffer;
    QString m_errorString;
    QString m_errorName;
};
