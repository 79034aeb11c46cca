/*
 * Runs one request over a StreamSocket and keeps a single result. After start(), onConnected()
 * writes the request, onReadyRead() gathers the reply in m_buffer, and onReplyDone() hands it to
 * decodeTcpReply(). Handlers and timer compete to call complete(), which stores the first outcome
 * and emits finished() once. close() clears m_socket, which tells later read events that the
 * exchange is over.
 */
#include "api/tcp_exchange.h"

#include "api/tcp_transport.h"

TcpExchange::TcpExchange(const QString &host, quint16 port, std::chrono::milliseconds timeout)
    : m_host(host)
    , m_port(port)
    , m_timeout(timeout)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        complete(TcpResult::failure(QStringLiteral("Connection timeout"), QStringLiteral("6004"),
            QStringLiteral("TimeoutException")));
        close();
    });
    // Counted from construction, not from start(), and covering connect, send and read; zero or
    // less means no limit.
    if (m_timeout.count() > 0)
        m_timer.start(m_timeout);
}

TcpExchange::~TcpExchange()
{
    close();
}

void TcpExchange::start(const QByteArray &masked)
{
    // The timer may have run out before the start.
    if (hasResult())
        return;
    m_request = masked;
    m_socket = new StreamSocket(this);
    connect(m_socket, &StreamSocket::connected, this, &TcpExchange::onConnected);
    connect(m_socket, &StreamSocket::errorOccurred, this, &TcpExchange::onSocketError);
    connect(m_socket, &StreamSocket::readyRead, this, &TcpExchange::onReadyRead);
    connect(m_socket, &StreamSocket::endOfStream, this, &TcpExchange::onReplyDone);
    m_socket->connectToHost(m_host, m_port);
}

void TcpExchange::close()
{
    m_timer.stop();
    if (m_socket) {
        StreamSocket *socket = m_socket;
        m_socket = nullptr;
        // Disconnected first so that nothing from the old socket reaches this object; deletion
        // waits because close() may run inside one of its signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TcpExchange::complete(const TcpResult &result)
{
    if (hasResult())
        return;
    m_result = result;
    Q_EMIT finished();
}

void TcpExchange::onConnected()
{
    if (hasResult()) {
        close();
        return;
    }
    m_connected = true;
    if (!m_socket->write(m_request)) {
        complete(TcpResult::failure(m_socket->errorString(), QStringLiteral("6002"), m_socket->errorName()));
        close();
    }
}

void TcpExchange::onSocketError()
{
    if (!m_socket)
        return;
    // A reset is a failure even after a part of the reply: only the peer's
    // orderly close ends a reply.
    const QString code = m_connected ? QStringLiteral("6003") : QStringLiteral("6001");
    complete(TcpResult::failure(m_socket->errorString(), code, m_socket->errorName()));
    close();
}

void TcpExchange::onReadyRead()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    // A reply of exactly 67108864 bytes still passes.
    if (m_buffer.size() > kTcpMaxReplySize) {
        m_buffer.clear();
        complete(TcpResult::failure(QStringLiteral("Reply larger than %1 bytes").arg(kTcpMaxReplySize),
            QStringLiteral("6003"), QStringLiteral("ReplyTooLarge")));
        close();
    }
}

void TcpExchange::onReplyDone()
{
    if (m_replyDone || !m_socket)
        return;
    m_replyDone = true;
    onReadyRead();
    // The exchange's time-out does not cover the decode.
    close();
    // The last read above may have gone over the size limit.
    if (hasResult())
        return;
    if (m_buffer.isEmpty()) {
        complete(TcpResult::failure(
            QStringLiteral("Empty response"), QStringLiteral("6005"), QStringLiteral("EmptyResponse")));
        return;
    }
    const QByteArray bytes = std::exchange(m_buffer, {});
    QPointer<TcpExchange> self(this);
    // Everything comes in as parameters, which the coroutine keeps; captures would die with the
    // temporary lambda at its first suspension. The QPointer lets the exchange be deleted during
    // the decode, and the result is then dropped.
    [](QPointer<TcpExchange> self, QByteArray bytes, std::chrono::milliseconds timeout) -> QCoro::Task<> {
        TcpResult result;
        // Nobody awaits this task, so an escaping exception would go unseen and finished() would
        // not be emitted.
        try {
            result = co_await decodeTcpReply(std::move(bytes), timeout);
        } catch (const std::exception &e) {
            result = TcpResult::failure(
                QString::fromUtf8(e.what()), QStringLiteral("6003"), QStringLiteral("DecodeError"));
        }
        if (self)
            self->complete(result);
    }(self, bytes, m_timeout);
}
