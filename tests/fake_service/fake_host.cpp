/*
 * Runs a scripted loopback server that turns HTTP and masked TCP traffic into one request form.
 * Bytes gather per connection until a parser finds a complete request, which is then recorded,
 * announced, checked against the fault script and, unless a fault takes over, answered by a
 * handler. A connection serves one request and is closed once its reply is written. Delayed and
 * held answers come back later through the event loop or releaseHeld(), so they first check that
 * their socket is still in the connection table.
 */
#include "tests/fake_service/fake_host.h"

#include "api/request_signer.h"
#include "api/tcp_codec.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <sys/socket.h>

#include <utility>

namespace {
// A request that never ends its header or framing is dropped past this.
constexpr qsizetype kMaxRequestSize = qsizetype(16) * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Builds valid JSON of exactly `size` bytes. The frame takes 24 bytes, so size 100 gives 76 pad
// characters, and a size below 24 still gives the 24-byte frame.
QByteArray hugeObject(qsizetype size)
{
    const QByteArray head = "{\"status\":\"ok\",\"pad\":\"";
    const QByteArray tail = "\"}";
    const qsizetype pad = qMax<qsizetype>(0, size - head.size() - tail.size());
    return head + QByteArray(pad, 'x') + tail;
}

// Drops the connection with a reset (RST) instead of an orderly close.
void resetConnection(QTcpSocket *socket)
{
    // Lingering switched on with a zero timeout makes the close drop unsent data and send RST. It
    // must be set while the descriptor is open, so before abort().
    const linger hard { 1, 0 };
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket->abort();
}

// Gives the key of a legacy command, such as "/light/dispatch/v2?cmd=const". Without a cmd the
// result is empty, which answer() skips as a key.
QString commandOf(const FakeRequest &request)
{
    if (!request.cmd.isEmpty())
        return request.path + QStringLiteral("?cmd=") + request.cmd;
    return {};
}
} // namespace

FakeHost::FakeHost(QObject *parent)
    : FakeHost(0, 0, parent)
{ }

FakeHost::FakeHost(quint16 httpPort, quint16 tcpPort, QObject *parent)
    : QObject(parent)
{
    listen(httpPort, tcpPort);
}

FakeHost::~FakeHost()
{
    // Must run before the members go: the sockets are children of the two servers, which outlive
    // m_connections in destruction order, and a late disconnected signal would reach a table
    // already destroyed.
    stop();
}

// Port 0 lets the system choose. A port that can't be bound shows up in isListening().
void FakeHost::listen(quint16 httpPort, quint16 tcpPort)
{
    m_http.listen(QHostAddress::LocalHost, httpPort);
    m_tcp.listen(QHostAddress::LocalHost, tcpPort);
    connect(&m_http, &QTcpServer::newConnection, this, [this] { accept(&m_http, false); });
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] { accept(&m_tcp, true); });
}

bool FakeHost::isListening() const
{
    return m_http.isListening() && m_tcp.isListening();
}

quint16 FakeHost::httpPort() const
{
    return m_http.serverPort();
}

quint16 FakeHost::tcpPort() const
{
    return m_tcp.serverPort();
}

QString FakeHost::httpBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(httpPort());
}

QString FakeHost::tcpBase() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(tcpPort());
}

// A second handler for the same key replaces the first. The key is a plain path or the
// "path?cmd=name" form.
void FakeHost::handle(const QString &key, FakeHandler handler, FakeEndpointOptions options)
{
    m_handlers.insert(key, FakeEndpoints::Entry { std::move(handler), options });
}

void FakeHost::addFault(const FakeFault &fault)
{
    m_faults.append(fault);
}

void FakeHost::clearFaults()
{
    m_faults.clear();
}

void FakeHost::releaseHeld()
{
    // Hold faults go first, so requests arriving from now on are no longer caught by them.
    m_faults.removeIf([](const FakeFault &f) { return f.kind == FakeFault::Kind::Hold; });
    // The list is emptied before anything is sent, so handlers or slots that run meanwhile see no
    // held requests.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &h : held) {
        // Calls answer() directly, so the fault script isn't consulted again and a handler
        // installed during the hold is the one used. The table check covers a socket that has
        // disconnected but isn't deleted yet.
        if (h.socket && m_connections.contains(h.socket))
            send(h.socket, h.tcp, answer(h.request));
    }
}

// A bare dispatch path returns the requests of every command sent to it; the "?cmd=" form narrows
// that to one.
QList<FakeRequest> FakeHost::requestsTo(const QString &path) const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : m_requests)
        if (r.path == path || commandOf(r) == path)
            out.append(r);
    return out;
}

void FakeHost::stop()
{
    m_http.close();
    m_tcp.close();
    // Works on a copy of the keys with the table already cleared, which also makes pending delayed
    // and held answers drop out.
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        // abort() emits disconnected at once; cutting the link first keeps the handler from
        // accept() out of this cleanup.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void FakeHost::accept(QTcpServer *server, bool tcp)
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        m_connections.insert(socket, Connection { {}, tcp, false });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHost::onData(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &conn = it.value();
    conn.buffer += socket->readAll();
    // Bytes after the first complete request are read but ignored; there is no pipelining.
    if (conn.handled)
        return;
    if (conn.buffer.size() > kMaxRequestSize) {
        socket->abort();
        return;
    }
    FakeRequest request;
    // Each read parses the whole buffer again into a fresh request, so a half-filled one from an
    // incomplete attempt is never kept.
    const bool complete = conn.tcp ? parseTcp(conn, request) : parseHttp(conn, request);
    if (!complete)
        return;
    // Set before dispatch(), because sending can disconnect the socket and remove this table
    // entry. `conn` must not be used after that call.
    conn.handled = true;
    request.port = socket->localPort();
    dispatch(socket, conn.tcp, std::move(request));
}

bool FakeHost::parseHttp(Connection &conn, FakeRequest &request)
{
    const qsizetype headerEnd = conn.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = conn.buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at '\n' leaves a '\r' on each line, which trimming removes. Names are stored
        // in lower case so that lookups don't depend on the client's spelling.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing or non-numeric length counts as 0. With the header ending at 120 and a length of
    // 30, the request is complete at 120 + 4 + 30 = 154 bytes.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (conn.buffer.size() < headerEnd + 4 + length)
        return false;
    request.body = conn.buffer.mid(headerEnd + 4, length);
    const QByteArray method = first.value(0);
    request.transport = QString::fromLatin1(method).toLower();
    request.target = QString::fromLatin1(first.value(1));
    const QUrl url(request.target);
    request.path = url.path();
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        request.params.insert(key, value);
    // Body entries are inserted after the query's, so the body wins where both name a key. A body
    // that isn't a JSON object stays in request.body alone.
    if (!request.body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (doc.isObject()) {
            const QJsonObject body = doc.object();
            for (auto it = body.begin(); it != body.end(); ++it)
                request.params.insert(it.key(), it.value());
        }
    }
    // For HTTP the command is read from the query alone; a "cmd" in the body only lands in params.
    request.cmd = query.queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
    request.signPresent = request.params.contains(QStringLiteral("sign"));
    request.signValid = request.signPresent && signatureMatches(request);
    return true;
}

bool FakeHost::parseTcp(Connection &conn, FakeRequest &request)
{
    // No framing: the request is complete once its length matches the mask
    // implied by its first byte and it unmasks to a JSON object.
    if (conn.buffer.isEmpty())
        return false;
    // The plain text starts with '{', so the first byte gives away the mask. A first byte of 0x51
    // gives 0x51 ^ 0x7b = 42, which fits lengths of 42, 298, 554 and so on.
    const int k = (static_cast<unsigned char>(conn.buffer[0]) ^ '{') & 0xff;
    if (conn.buffer.size() % 256 != k)
        return false;
    const QByteArray plain = maskTcpPayload(conn.buffer);
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
    // A partial read can have a fitting length by chance, such as the first 42 bytes of a 298-byte
    // request. The cut object fails to parse, and the connection waits for more.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    request.transport = QStringLiteral("tcp");
    request.path = o.value(QStringLiteral("path")).toString();
    request.target = request.path;
    request.domain = o.value(QStringLiteral("domain")).toString();
    request.params = o.value(QStringLiteral("data")).toObject();
    request.timestamp = o.value(QStringLiteral("timestamp")).toInteger();
    request.body = plain;
    request.cmd = request.params.value(QStringLiteral("cmd")).toString();
    request.signPresent = request.params.contains(QStringLiteral("sign"));
    request.signValid = request.signPresent && signatureMatches(request);
    return true;
}

bool FakeHost::signatureMatches(const FakeRequest &request)
{
    if (request.transport == QLatin1String("get")) {
        // The text form covers the target as sent, up to its "timestamp" part.
        static const QRegularExpression tail(QStringLiteral("([?&])timestamp=(\\d+)&sign=([0-9a-f]{32})$"));
        const QRegularExpressionMatch m = tail.match(request.target);
        if (!m.hasMatch())
            return false;
        // For "/p?a=1&timestamp=5&sign=..." the signed value is "/p?a=1". The suffix from
        // signRequest() must then restore the separator, time and sign exactly, so anything after
        // the sign fails the match.
        const QString value = request.target.left(m.capturedStart(0));
        const QString suffix = signRequest(value, m.captured(2).toLongLong());
        return value + suffix == request.target;
    }
    // A POST signs its body alone: a query its path carries ("?cmd=...") is
    // no part of the digested map.
    QJsonObject map = request.transport == QLatin1String("tcp")
        ? request.params
        : QJsonDocument::fromJson(request.body).object();
    // The sign can't be part of its own digest, so it is taken out; the timestamp stays in the
    // map.
    const QString sign = map.take(QStringLiteral("sign")).toString();
    const QJsonValue t = map.value(QStringLiteral("timestamp"));
    // A timestamp that is missing or sent as text fails the check.
    if (!t.isDouble())
        return false;
    return signRequest(map, t.toInteger()) == sign;
}

// The first matching fault in script order is used, and an empty path or transport matches any
// request. A count of 2 serves two requests and is then removed; a count of 0 stays until cleared.
std::optional<FakeFault> FakeHost::takeFault(const FakeRequest &request)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        FakeFault &f = m_faults[i];
        if (!f.path.isEmpty() && f.path != request.path && f.path != commandOf(request))
            continue;
        if (!f.transport.isEmpty() && f.transport != request.transport)
            continue;
        // Copied because removeAt() below would leave the reference dangling.
        const FakeFault taken = f;
        if (f.times > 0 && --f.times == 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

FakeReply FakeHost::answer(const FakeRequest &request) const
{
    const QString command = commandOf(request);
    const FakeEndpoints::Entry *entry = nullptr;
    // The command key is tried in both tables before the bare path. A shared handler for the
    // command therefore beats this host's own handler for the path alone.
    for (const QString &key : { command, request.path }) {
        if (key.isEmpty())
            continue;
        auto it = m_handlers.constFind(key);
        if (it != m_handlers.constEnd()) {
            entry = &it.value();
            break;
        }
        if ((entry = FakeEndpoints::find(key)))
            break;
    }
    if (!entry)
        return FakeReply::fail(QStringLiteral("not found"), 404);
    // Only a sign that is present and wrong is refused; a request without one goes on to its
    // handler.
    if (m_checkSign && entry->options.checkSign && request.signPresent && !request.signValid)
        return FakeReply::fail(QStringLiteral("invalid sign"), 401);
    return entry->handler(request);
}

void FakeHost::dispatch(QTcpSocket *socket, bool tcp, FakeRequest request)
{
    // Recorded before the signal, so a slot already finds it in requests(). Directly connected
    // slots run before the fault lookup and can still add a fault or handler for this very
    // request.
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    const std::optional<FakeFault> fault = takeFault(request);
    if (!fault) {
        const FakeReply reply = answer(request);
        if (reply.delayMs <= 0) {
            send(socket, tcp, reply);
            return;
        }
        // Here the handler has already run and only the sending waits. The guarded pointer covers
        // a client that leaves in the meantime.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guard, tcp, reply] {
            if (guard && m_connections.contains(guard))
                send(guard, tcp, reply);
        });
        return;
    }
    switch (fault->kind) {
    case FakeFault::Kind::Delay: {
        QPointer<QTcpSocket> guard(socket);
        // Unlike a reply's own delay, this one postpones the handler too, so the answer reflects
        // the state when the time is up.
        QTimer::singleShot(fault->delayMs, this, [this, guard, tcp, request] {
            if (guard && m_connections.contains(guard))
                send(guard, tcp, answer(request));
        });
        return;
    }
    case FakeFault::Kind::Hang:
        // The connection stays open and silent until the client leaves or stop() is called.
        return;
    case FakeFault::Kind::Hold:
        // Stored before the signal, so a slot may call releaseHeld() straight away.
        m_held.append(Held { socket, tcp, request });
        Q_EMIT requestHeld(request);
        return;
    case FakeFault::Kind::CloseEarly:
        socket->disconnectFromHost();
        return;
    case FakeFault::Kind::Status:
        send(socket, tcp, FakeReply::text(fault->body, fault->status, "application/json; charset=utf-8"));
        return;
    case FakeFault::Kind::Garbage:
        // Goes out without an HTTP head or TCP mask, whereas Raw below wraps its body as a proper
        // 200 reply.
        sendRaw(socket, fault->body);
        return;
    case FakeFault::Kind::Huge:
        send(socket, tcp, FakeReply::text(hugeObject(fault->size), 200, "application/json; charset=utf-8"));
        return;
    case FakeFault::Kind::Raw:
        send(socket, tcp, FakeReply::text(fault->body, 200, "application/json; charset=utf-8"));
        return;
    case FakeFault::Kind::Reset: {
        // An optional partial reply is flushed first, and the delay gives the client time to read
        // it before the reset.
        if (!fault->body.isEmpty()) {
            socket->write(fault->body);
            socket->flush();
        }
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(fault->delayMs, this, [guard] {
            if (guard)
                resetConnection(guard);
        });
        return;
    }
    }
}

// For example, {"error":{"reason":"x"}} becomes {"reason":"x","status":"fail"}. "data" is looked
// at first, and a body with neither object passes through unchanged.
QByteArray FakeHost::tcpReplyBody(const QByteArray &httpBody)
{
    // A TCP reply object is what an HTTP reply carries under "data"; an error
    // goes inside the object, as status and reason.
    const QJsonObject o = QJsonDocument::fromJson(httpBody).object();
    if (o.value(QStringLiteral("data")).isObject())
        return QJsonDocument(o.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact);
    if (o.value(QStringLiteral("error")).isObject()) {
        QJsonObject error = o.value(QStringLiteral("error")).toObject();
        error.insert(QStringLiteral("status"), QStringLiteral("fail"));
        return QJsonDocument(error).toJson(QJsonDocument::Compact);
    }
    return httpBody;
}

void FakeHost::send(QTcpSocket *socket, bool tcp, const FakeReply &reply)
{
    // TCP has no place for a status code or content type, so only the body travels.
    if (tcp) {
        sendRaw(socket, maskTcpReply(tcpReplyBody(reply.body)));
        return;
    }
    QByteArray head
        = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // Counts bytes, not characters, as the header requires.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    sendRaw(socket, head + reply.body);
}

void FakeHost::sendRaw(QTcpSocket *socket, const QByteArray &bytes)
{
    // With nothing to write, the client just sees the connection close.
    if (!bytes.isEmpty())
        socket->write(bytes);
    // Closes once everything is written.
    socket->disconnectFromHost();
}
