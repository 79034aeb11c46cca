/*
 * Listens for local connections and gives each one a Session, which buffers input up to the blank
 * line that ends the request head, works out the target and then copies bytes both ways. The
 * target must pass loopbackTarget() before an upstream socket exists. Bytes that arrive between
 * the head and the upstream connection wait in m_pending. Refusals, closes and failed connects end
 * in finish(), which acts once and schedules the session's deletion, so the proxy tracks sessions
 * through QPointer.
 */
#include "platform/loopback_proxy.h"

#include <QTcpSocket>
#include <QUrl>

namespace {
// A request head larger than this is not a proxy request we serve.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// The proxy of the app's tunnel lives for the session; its logs keep the
// latest targets.
constexpr qsizetype kMaxLoggedTargets = 1000;

// Appends first and trims after, so the 1001st target pushes out the oldest one.
void logTarget(QStringList &log, const QString &target)
{
    log << target;
    if (log.size() > kMaxLoggedTargets)
        log.removeFirst();
}

QByteArray statusLine(int code, const char *reason)
{
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// "host:port" or "[v6]:port".
bool splitAuthority(const QString &authority, QString *host, quint16 *port)
{
    QString h;
    QString p;
    // For "[::1]:8080" the bracket closes at index 4, so the host is the 3 characters "::1" and
    // the port text starts at index 6.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        // mid() past the end gives an empty string, so "[::1]" without a port fails here too.
        if (close < 0 || authority.mid(close + 1, 1) != QLatin1String(":"))
            return false;
        h = authority.mid(1, close - 1);
        p = authority.mid(close + 2);
    } else {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        // Covers both a missing colon (-1) and an empty host (0).
        if (colon <= 0)
            return false;
        h = authority.left(colon);
        p = authority.mid(colon + 1);
    }
    bool ok = false;
    const uint n = p.toUInt(&ok);
    // The range is checked before the cast, because 65536 would wrap to 0 in a quint16. The
    // outputs are written only on success.
    if (!ok || n == 0 || n > 65535 || h.isEmpty())
        return false;
    *host = h;
    *port = quint16(n);
    return true;
}
} // namespace

// One client connection: reads the request head, checks the target and then
// relays bytes both ways until either side closes.
class LoopbackProxy::Session : public QObject
{
public:
    Session(LoopbackProxy *proxy, QTcpSocket *client)
        : QObject(proxy)
        , m_proxy(proxy)
        , m_client(client)
    {
        // The socket arrives as the server's child; reparenting makes it die with this session.
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, &Session::onClientData);
        connect(client, &QTcpSocket::disconnected, this, &Session::finish);
        // Bytes may have arrived before readyRead was connected, and no new signal would announce
        // them. An empty buffer just leaves the session waiting.
        onClientData();
    }

    void finish()
    {
        // Closing the sockets can emit signals that lead back here, so only the first call acts.
        if (m_done)
            return;
        m_done = true;
        if (m_upstream) {
            // Disconnected before abort(), whose own disconnected signal would otherwise run the
            // relay's closing handler again.
            m_upstream->disconnect(this);
            m_upstream->abort();
        }
        m_client->disconnect(this);
        m_client->disconnectFromHost();
        // finish() can run inside a signal of one of this session's sockets, so deleting at once
        // would destroy the emitter mid-call.
        deleteLater();
    }

private:
    void refuse(int code, const char *reason)
    {
        m_client->write(statusLine(code, reason));
        m_client->flush();
        finish();
    }

    void onClientData()
    {
        if (m_done)
            return;
        // An existing upstream means the head has been handled. Until it connects, bytes are
        // appended to m_pending, so they stay in order behind what is already queued.
        if (m_upstream) {
            if (m_upstream->state() == QAbstractSocket::ConnectedState)
                m_upstream->write(m_client->readAll());
            else
                m_pending += m_client->readAll();
            return;
        }
        m_head += m_client->readAll();
        // Searches all that has been collected, so an end marker split over two reads is still
        // found.
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > kMaxHeadBytes)
                refuse(431, "Request Header Fields Too Large");
            return;
        }
        // The head keeps its blank line (4 bytes). Whatever follows is the start of a body or of
        // tunnelled data and must reach the target.
        const QByteArray head = m_head.left(end + 4);
        m_pending = m_head.mid(end + 4);
        m_head.clear();
        startRelay(head);
    }

    void startRelay(const QByteArray &head)
    {
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> parts = head.left(lineEnd).split(' ');
        // Exactly three parts, as in "CONNECT localhost:8080 HTTP/1.1"; a doubled space adds an
        // empty part and is refused.
        if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
            refuse(400, "Bad Request");
            return;
        }
        const QByteArray method = parts[0];
        QString host;
        quint16 port = 0;
        if (method == "CONNECT") {
            if (!splitAuthority(QString::fromLatin1(parts[1]), &host, &port)) {
                refuse(400, "Bad Request");
                return;
            }
            m_tunnel = true;
        } else {
            const QUrl url(QString::fromLatin1(parts[1]), QUrl::StrictMode);
            // A path alone, as sent to an ordinary web server, has no scheme or host and is
            // refused here.
            if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
                refuse(400, "Bad Request");
                return;
            }
            host = url.host();
            port = quint16(url.port(80));
            // Origin form for the target, and one request per relay so a
            // reused client connection cannot reach a second target.
            QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
            if (path.isEmpty())
                path = "/";
            if (url.hasQuery())
                path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
            QByteArray rewritten = method + ' ' + path + ' ' + parts[2] + "\r\n";
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // takes off; the blank end of the head is skipped.
            for (const QByteArray &line : head.mid(lineEnd + 2).split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.isEmpty())
                    continue;
                const QByteArray name = trimmed.left(trimmed.indexOf(':')).trimmed().toLower();
                // These headers concern the client's link to this proxy, not the target. The
                // client's "connection" must go because the relay adds its own below.
                if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection"
                    || name == "keep-alive")
                    continue;
                rewritten += trimmed + "\r\n";
            }
            rewritten += "Connection: close\r\n\r\n";
            // Goes in front of the body bytes already waiting, so the target reads the head first.
            m_pending.prepend(rewritten);
        }
        const QString target = host + QLatin1Char(':') + QString::number(port);
        // The address checked here is the one passed to connectToHost() below, so no name lookup
        // can lead elsewhere.
        const QHostAddress address = LoopbackProxy::loopbackTarget(host);
        if (address.isNull()) {
            logTarget(m_proxy->m_refused, target);
            Q_EMIT m_proxy->refused(target);
            refuse(403, "Forbidden");
            return;
        }
        logTarget(m_proxy->m_relayed, target);
        m_upstream = new QTcpSocket(this);
        connect(m_upstream, &QTcpSocket::connected, this, [this] {
            m_everConnected = true;
            // Sent before any target bytes, since the client takes what follows this reply as
            // tunnel data.
            if (m_tunnel)
                m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            // Empties the queue as it sends it; from now on onClientData() writes straight to the
            // upstream.
            if (!m_pending.isEmpty())
                m_upstream->write(std::exchange(m_pending, {}));
        });
        connect(m_upstream, &QTcpSocket::readyRead, this, [this] { m_client->write(m_upstream->readAll()); });
        connect(m_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // Handles only a connection that never came up. A later close by the target also
            // raises an error, but the disconnected handler deals with that.
            if (m_upstream->state() != QAbstractSocket::ConnectedState && !m_everConnected) {
                m_upstream->disconnect(this);
                // A tunnel answers CONNECT with 502; a relayed request just
                // ends, so an unreachable host never looks like an answer.
                if (m_tunnel)
                    refuse(502, "Bad Gateway");
                else
                    finish();
            }
        });
        connect(m_upstream, &QTcpSocket::disconnected, this, [this] {
            // Passes on what is still in the read buffer before finish() aborts the upstream and
            // discards it.
            m_client->write(m_upstream->readAll());
            m_client->flush();
            finish();
        });
        m_upstream->connectToHost(address, port);
    }

    LoopbackProxy *m_proxy;
    QTcpSocket *m_client;
    // Null until the target has been accepted.
    QTcpSocket *m_upstream = nullptr;
    QByteArray m_head;
    QByteArray m_pending;
    bool m_tunnel = false;
    bool m_everConnected = false;
    bool m_done = false;
};

LoopbackProxy::LoopbackProxy(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProxy::onNewConnection);
}

LoopbackProxy::~LoopbackProxy()
{
    // Ends the relays while the members still exist; child sessions would otherwise last until the
    // QObject base is destroyed.
    stop();
}

bool LoopbackProxy::start(quint16 port)
{
    // A second start keeps the current port, even when another one is asked for.
    if (m_server.isListening())
        return true;
    return m_server.listen(QHostAddress::LocalHost, port);
}

void LoopbackProxy::stop()
{
    m_server.close();
    // Iterates over a copy, with the member already cleared; a session deleted earlier shows up as
    // null.
    const auto sessions = m_sessions;
    m_sessions.clear();
    for (const QPointer<Session> &s : sessions)
        if (s)
            s->finish();
}

QHostAddress LoopbackProxy::loopbackTarget(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    const QHostAddress address(host);
    if (address.isNull() || !address.isLoopback())
        return {};
    return address;
}

void LoopbackProxy::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // Drops entries whose session is gone, or the list would grow with every connection.
        m_sessions.removeAll(nullptr);
        m_sessions << new Session(this, client);
    }
}
