/*
 * Runs one HTTP/1.1 request over its own socket and turns the incoming bytes into a response or a
 * failure. start() opens the connection, onConnected() writes the request, and onReadyRead() and
 * onClosed() append what arrived to m_input and call parse(), a state machine driven by m_stage.
 * Parsing consumes m_input by moving m_inputAt and collects the reply in m_building. Each ending
 * goes through succeed() or fail() into finish(), which drops the connection and emits finished().
 * The deadline timer, the socket signals and the parser may all try to end the exchange;
 * m_finished lets the first one win.
 */
#include "api/http_exchange.h"

#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {
const QByteArray kCrlf = "\r\n";

QString where(const QUrl &url)
{
    return QStringLiteral(", uri=") + url.toString(QUrl::FullyEncoded);
}

// Content-Length as a number; none when absent, -2 when it is malformed.
qint64 contentLengthOf(const HttpResponse &response)
{
    // Repeated headers arrive here joined by header() as "10, 10", so one check covers both one
    // header with a list and several headers.
    const QByteArray value = response.header("content-length").trimmed();
    if (value.isEmpty())
        return -1;
    // Repeated equal values ("10, 10") are one length.
    qint64 length = -1;
    for (const QByteArray &part : value.split(',')) {
        bool ok = false;
        const QByteArray digits = part.trimmed();
        const qint64 n = digits.toLongLong(&ok);
        // "10, 12" gives -2 because the second number differs from the first, and "10," gives -2
        // because the empty part is not a number. A leading plus is tested by hand since
        // toLongLong() accepts it.
        if (!ok || n < 0 || digits.startsWith('+') || (length >= 0 && n != length))
            return -2;
        length = n;
    }
    return length;
}

bool isChunked(const HttpResponse &response)
{
    // An absent header still splits into one empty element, so last() has something to return. The
    // last coding decides: "gzip, chunked" is chunked, "chunked, gzip" is not.
    const QList<QByteArray> codings = response.header("transfer-encoding").toLower().split(',');
    return codings.last().trimmed() == "chunked";
}
} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    QByteArray out;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!out.isEmpty())
            out += ", ";
        out += value;
    }
    return out;
}

QString describeSocketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Connection closed before full header was received");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Failed host lookup");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Connection timed out");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Network is unreachable");
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("Handshake error in client");
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QStringLiteral("Proxy connection failed");
    default:
        return QStringLiteral("Connection failed");
    }
}

QFuture<void> prepareTls()
{
    // The local static starts the worker on the first call; later calls get the same future, and
    // C++ makes that initialisation safe between threads.
    static const QFuture<void> prepared = QtConcurrent::run([] {
        // Every TLS socket starts from the default configuration: making it
        // loads the back end, the library, its ciphers and curves.
        QSslConfiguration::defaultConfiguration();
    });
    return prepared;
}

HttpExchange::HttpExchange(OutgoingHttpRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_timeoutFailure)
            fail(*m_timeoutFailure);
    });
}

HttpExchange::~HttpExchange()
{
    // Must run while the members still exist: it cuts the socket's signals to this object and
    // closes m_watchFd, which no other destructor would close.
    abort();
}

void HttpExchange::start(std::chrono::milliseconds deadline, ApiFailure timeoutFailure)
{
    m_timeoutFailure = std::move(timeoutFailure);
    // A deadline already used up becomes zero, so the timeout is delivered by the event loop and
    // not from inside start().
    m_deadline.start(std::max(deadline, std::chrono::milliseconds(0)));

    const QString scheme = m_request.url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if (!tls && scheme != QLatin1String("http")) {
        // Reported once the caller awaits, as every other failure is.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The deadline is already running here, so it may end the exchange first; fail()
                // then ignores this later call.
                fail(ApiFailure::httpClient(QStringLiteral("Unsupported URL scheme") + where(m_request.url)));
            },
            Qt::QueuedConnection);
        return;
    }
    m_socket = new QSslSocket(this);
    // Read no further ahead than this, so what sits in memory stays near the cap.
    m_socket->setReadBufferSize(kHttpReadAheadBytes);
    connect(m_socket, &QSslSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &HttpExchange::onClosed);
    connect(m_socket, &QSslSocket::errorOccurred, this, &HttpExchange::onSocketError);
    connect(m_socket, &QSslSocket::sslErrors, this, &HttpExchange::onSslErrors);
    // The ACE form of an international name, as the Host header carries it.
    const QString host = m_request.url.host(QUrl::FullyEncoded);
    const quint16 port = quint16(m_request.url.port(tls ? 443 : 80));
    if (tls) {
        // A proxy tunnels TLS with CONNECT; the request itself stays as for a direct connection.
        m_socket->setProxy(m_request.proxy);
        // Waits for `encrypted`, not `connected`: the request must not be written before the
        // handshake is done.
        connect(m_socket, &QSslSocket::encrypted, this, &HttpExchange::onConnected);
        m_socket->connectToHostEncrypted(host, port);
    } else {
        // A plain request goes to the proxy itself, which reads the absolute target.
        m_socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        // Here `connected` means the proxy or the server, whichever was dialled. The socket's own
        // proxy is switched off above so that Qt adds no second proxy step.
        connect(m_socket, &QSslSocket::connected, this, &HttpExchange::onConnected);
        if (m_request.proxy.type() == QNetworkProxy::HttpProxy)
            m_socket->connectToHost(m_request.proxy.hostName(), m_request.proxy.port());
        else
            m_socket->connectToHost(host, port);
    }
}

void HttpExchange::closeWatch()
{
    if (m_watchFd >= 0) {
        ::close(m_watchFd);
        // abort() can run more than once, from finish() and again from the destructor. Without the
        // reset the second run could close a descriptor number that has since been given to
        // something else.
        m_watchFd = -1;
    }
}

bool HttpExchange::peerReset() const
{
#ifdef __linux__
    // A reset leaves the connection closed; the peer's orderly close leaves
    // it waiting for this side's close.
    tcp_info info {};
    socklen_t length = sizeof info;
    if (m_watchFd >= 0 && ::getsockopt(m_watchFd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
        return info.tcpi_state == TCP_CLOSE;
#endif
    // With no descriptor, a failed query or another platform, a close counts as orderly.
    return false;
}

void HttpExchange::abort()
{
    // Leaves m_finished as it is, so an exchange aborted before its end has neither a response nor
    // a failure.
    m_deadline.stop();
    closeWatch();
    if (m_socket) {
        QSslSocket *socket = m_socket;
        // The pointer is cleared and the signals are cut before socket->abort(), which can itself
        // emit `disconnected` and would lead back into onClosed(). Deletion is deferred because
        // this may be running inside one of the socket's own signals.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void HttpExchange::onConnected()
{
    if (!m_socket)
        return;
    // The socket reads a reset as the end of the stream; this copy tells them apart.
    if (m_watchFd < 0 && m_socket->socketDescriptor() >= 0)
        m_watchFd = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    QByteArray head = m_request.verb + ' ' + m_request.target + " HTTP/1.1\r\n";
    head += "Host: " + m_request.hostHeader + kCrlf;
    head += "User-Agent: Mozilla/5.0\r\n";
    head += "Accept: */*\r\n";
    // A body that is set but empty still counts as a body and sends "Content-Length: 0"; only an
    // unset one takes the other branch.
    if (m_request.body) {
        if (!m_request.contentType.isEmpty())
            head += "Content-Type: " + m_request.contentType + kCrlf;
        head += "Content-Length: " + QByteArray::number(m_request.body->size()) + kCrlf;
    } else if (m_request.verb == "POST" || m_request.verb == "PUT") {
        head += "Content-Length: 0\r\n";
    }
    // One request per connection: nothing is ever sent on it again.
    head += "Connection: close\r\n\r\n";
    m_socket->write(head + m_request.body.value_or(QByteArray()));
}

void HttpExchange::onSslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &e : errors)
        if (e.error() == QSslError::CertificateExpired)
            m_certificateExpired = true;
    // ignoreSslErrors() has to be called before this slot returns, or the handshake fails. With no
    // callback set, errors refuse the certificate.
    if (m_request.certificateCheck && m_request.certificateCheck(errors)) {
        if (m_socket)
            m_socket->ignoreSslErrors();
        return;
    }
    // Only noted here: the socket reports the failed handshake next, and onSocketError() uses this
    // flag to choose the text.
    m_tlsFailed = true;
}

void HttpExchange::onReadyRead()
{
    if (!m_socket || m_finished)
        return;
    appendInput(m_socket->readAll());
    // parse() may have finished the exchange and cleared m_socket, so nothing may use the socket
    // after this call.
    parse();
}

void HttpExchange::onClosed()
{
    if (m_finished || !m_socket)
        return;
    // The last bytes can still sit in the socket when it closes. They must be parsed first, since
    // they may complete the reply.
    if (m_socket->bytesAvailable() > 0)
        appendInput(m_socket->readAll());
    if (!parse())
        return;
    // Asked before succeed() or fail(), because both end in abort(), which closes the descriptor
    // this reads.
    const bool reset = peerReset();
    if (m_stage == Stage::Body && m_remaining < 0 && !reset) {
        // A body without a length ends with the connection closed in order.
        succeed();
        return;
    }
    // Chooses the text: a close in the middle of the headers names the header, while 6 bytes of a
    // declared 10 report an incomplete body.
    const bool inHeader = m_stage == Stage::StatusLine || m_stage == Stage::Headers;
    fail(ApiFailure::httpClient(
        (reset             ? QStringLiteral("Connection reset by peer")
                : inHeader ? describeSocketError(QAbstractSocket::RemoteHostClosedError)
                           : QStringLiteral("Connection closed before the whole body was received"))
        + where(m_request.url)));
}

void HttpExchange::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_finished || !m_socket)
        return;
    // The peer closing is the end of a body without a length; `disconnected` decides.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // Still closing, so `disconnected` will follow and run onClosed().
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            return;
        // Already unconnected, so the end is handled now instead of waiting for another signal. If
        // `disconnected` comes as well, m_finished makes it harmless.
        onClosed();
        return;
    }
    // m_tlsFailed catches a refused certificate whatever error code the socket gives for it.
    if (m_tlsFailed || error == QAbstractSocket::SslHandshakeFailedError) {
        ApiFailure f = ApiFailure::tls(m_certificateExpired
                ? QStringLiteral("Handshake error in client: certificate has expired")
                : QStringLiteral("Handshake error in client: certificate verify failed"));
        f.setCertificateExpired(m_certificateExpired);
        fail(f);
        return;
    }
    fail(ApiFailure::httpClient(describeSocketError(error) + where(m_request.url)));
}

void HttpExchange::appendInput(const QByteArray &bytes)
{
    // What was parsed is dropped only here, so parsing never moves bytes.
    m_input.remove(0, m_inputAt);
    // The unread rest now starts at zero. With 10 bytes held and 7 parsed, 3 stay and the new
    // bytes follow them.
    m_inputAt = 0;
    m_input += bytes;
}

std::optional<QByteArray> HttpExchange::takeLine()
{
    // Without a line end nothing is consumed, so a half-received line waits in m_input for the
    // next read.
    const qsizetype end = m_input.indexOf('\n', m_inputAt);
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_input.mid(m_inputAt, end - m_inputAt);
    // Counts the line end too: "A: b" with CR and LF adds 6 bytes. Interim replies and the final
    // one share this count, as it is not reset between them.
    if (m_stage == Stage::StatusLine || m_stage == Stage::Headers || m_stage == Stage::Trailers)
        m_headerBytes += end + 1 - m_inputAt;
    m_inputAt = end + 1;
    // The CR is optional, so a line ended by LF alone is read the same way.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool HttpExchange::parse()
{
    // Lets a parse step fail and return false in one statement, which tells the caller that the
    // exchange is over.
    const auto malformed = [this](const QString &what) {
        fail(ApiFailure::httpClient(what + where(m_request.url)));
        return false;
    };
    for (;;) {
        switch (m_stage) {
        case Stage::StatusLine:
        case Stage::Headers:
        case Stage::Trailers:
        case Stage::Chunks:
        case Stage::ChunkEnd: {
            const bool inHeader = m_stage != Stage::Chunks && m_stage != Stage::ChunkEnd;
            // The size checks before takeLine() deal with a line that has not ended yet; without
            // them a peer that never sends LF would make m_input grow without limit. Lines that
            // did end are measured after takeLine().
            const bool noLine = m_input.indexOf('\n', m_inputAt) < 0;
            if (inHeader && m_headerBytes + pendingSize() > kHttpMaxHeaderBytes && noLine)
                return malformed(
                    QStringLiteral("Response header larger than %1 bytes").arg(kHttpMaxHeaderBytes));
            // Room for the line's CR too: the rule below counts the line without its end.
            if (!inHeader && pendingSize() > kHttpMaxChunkLineBytes + 1 && noLine)
                return malformed(QStringLiteral("Invalid chunk in response body"));
            const auto line = takeLine();
            if (!line)
                return true;
            if (!inHeader && line->size() > kHttpMaxChunkLineBytes)
                return malformed(QStringLiteral("Invalid chunk in response body"));
            if (inHeader && m_headerBytes > kHttpMaxHeaderBytes)
                return malformed(
                    QStringLiteral("Response header larger than %1 bytes").arg(kHttpMaxHeaderBytes));
            if (m_stage == Stage::StatusLine) {
                // "HTTP/1.1 200 OK": version, code, optional phrase.
                const qsizetype firstSpace = line->indexOf(' ');
                // Without a space firstSpace is -1, and left(-1) keeps the whole line. The code is
                // then empty and the check below refuses it.
                const QByteArray version = line->left(firstSpace);
                const QByteArray rest = firstSpace < 0 ? QByteArray() : line->mid(firstSpace + 1);
                const QByteArray code = rest.left(3);
                bool ok = false;
                const int status = code.toInt(&ok);
                // "HTTP/1.1 200 OK" passes with code 200 and reason "OK". "HTTP/1.1 200" passes
                // with an empty reason, and "HTTP/1.1 2000" fails because its fourth digit is not
                // a space.
                if (!version.startsWith("HTTP/1.") || !ok || code.size() != 3 || status < 100
                    || (rest.size() > 3 && rest[3] != ' '))
                    return malformed(QStringLiteral("Invalid response status line"));
                // Starts afresh for each status line, so headers of an interim reply do not leak
                // into the final one.
                m_building = HttpResponse {};
                m_building.status = status;
                m_building.reason = rest.mid(4).trimmed();
                m_stage = Stage::Headers;
            } else if (m_stage == Stage::Headers) {
                if (!line->isEmpty()) {
                    // Splits at the first colon, so a value may hold more of them, as a URL does.
                    // A line with no colon or with an empty name is refused.
                    const qsizetype colon = line->indexOf(':');
                    if (colon <= 0)
                        return malformed(QStringLiteral("Invalid response header"));
                    m_building.headers.append(
                        { line->left(colon).trimmed(), line->mid(colon + 1).trimmed() });
                    continue;
                }
                // An interim reply ("100 Continue") comes before the real one.
                if (m_building.status < 200) {
                    m_stage = Stage::StatusLine;
                    continue;
                }
                // False means the exchange ended there, with a reply that has no body or with a
                // failure.
                if (!startBody())
                    return false;
            } else if (m_stage == Stage::Chunks) {
                // Extensions after ";" are dropped: "1a;x=1" is read as hexadecimal 1a, a chunk of
                // 26 bytes.
                const QByteArray size = line->split(';').first().trimmed();
                bool ok = false;
                const qint64 n = size.toLongLong(&ok, 16);
                // Fifteen hexadecimal digits stay below 2^60, so adding the size to the body held
                // so far cannot overflow.
                if (!ok || n < 0 || size.isEmpty() || size.size() > 15)
                    return malformed(QStringLiteral("Invalid chunk in response body"));
                if (n == 0) {
                    // The trailers get a header limit of their own, apart from what the headers
                    // used. Their lines are read and dropped.
                    m_headerBytes = 0;
                    m_stage = Stage::Trailers;
                    continue;
                }
                // Checked from the announced size, before the chunk's data is taken: with a cap of
                // 100 and 90 bytes held, a chunk of 20 is refused.
                if (m_building.body.size() + n > m_request.maxBodyBytes)
                    return malformed(
                        QStringLiteral("Reply larger than %1 bytes").arg(m_request.maxBodyBytes));
                m_remaining = n;
                m_stage = Stage::ChunkData;
            } else if (m_stage == Stage::ChunkEnd) {
                // The line end after the chunk's data must come at once; anything before it means
                // the data did not match the announced size.
                if (!line->isEmpty())
                    return malformed(QStringLiteral("Invalid chunk in response body"));
                m_stage = Stage::Chunks;
            } else if (line->isEmpty()) { // end of the trailers
                succeed();
                return false;
            }
            break;
        }
        case Stage::Body:
        case Stage::ChunkData: {
            // Only a body without a length gets here, since a chunk sets m_remaining above zero.
            // It takes all there is, and onClosed() decides when it is complete.
            if (m_remaining < 0) {
                if (m_building.body.size() + pendingSize() > m_request.maxBodyBytes)
                    return malformed(
                        QStringLiteral("Reply larger than %1 bytes").arg(m_request.maxBodyBytes));
                takeBody(pendingSize());
                return true;
            }
            // Never takes more than is due: in ChunkData the bytes after it belong to the chunk's
            // line end and the next chunk.
            takeBody(qMin<qint64>(m_remaining, pendingSize()));
            if (m_remaining > 0)
                return true;
            if (m_stage == Stage::Body) {
                succeed();
                return false;
            }
            m_stage = Stage::ChunkEnd;
            break;
        }
        case Stage::Done:
            return false;
        }
    }
}

bool HttpExchange::startBody()
{
    const int status = m_building.status;
    // These replies have no body, whatever length or coding their headers declare. Waiting for one
    // could last until the deadline.
    if (m_request.verb == "HEAD" || status == 204 || status == 304) {
        succeed();
        return false;
    }
    // Tested before Content-Length, which is then not even looked at.
    if (isChunked(m_building)) {
        m_stage = Stage::Chunks;
        return true;
    }
    const qint64 length = contentLengthOf(m_building);
    if (length == -2) {
        fail(ApiFailure::httpClient(
            QStringLiteral("Invalid Content-Length in response") + where(m_request.url)));
        return false;
    }
    // Refused before a byte of it is read.
    if (length > m_request.maxBodyBytes) {
        fail(ApiFailure::httpClient(
            QStringLiteral("Reply larger than %1 bytes").arg(m_request.maxBodyBytes) + where(m_request.url)));
        return false;
    }
    m_stage = Stage::Body;
    // Stays -1 when no length was sent, which makes parse() read until the close.
    m_remaining = length;
    if (length == 0) {
        succeed();
        return false;
    }
    // A declared length is no promise: memory grows with what arrives.
    if (length > 0)
        m_building.body.reserve(qMin<qint64>(length, 1024 * 1024));
    return true;
}

void HttpExchange::takeBody(qsizetype count)
{
    // `count` must not exceed pendingSize(); parse() keeps to that in both of its calls.
    m_building.body.append(m_input.constData() + m_inputAt, count);
    m_inputAt += count;
    // Leaves the -1 of a body without a length alone. With 10 bytes due, taking 6 leaves 4.
    if (m_remaining > 0)
        m_remaining -= count;
}

void HttpExchange::succeed()
{
    if (m_finished)
        return;
    m_response = std::move(m_building);
    finish();
}

void HttpExchange::fail(ApiFailure failure)
{
    // The first outcome stands: a timeout or socket error that comes after the end changes nothing
    // and emits no second signal.
    if (m_finished)
        return;
    m_failure = std::move(failure);
    finish();
}

void HttpExchange::finish()
{
    m_stage = Stage::Done;
    m_finished = true;
    abort();
    // Emitted last, with the outcome stored and the connection dropped, so a connected slot sees
    // the final state.
    Q_EMIT finished();
}
