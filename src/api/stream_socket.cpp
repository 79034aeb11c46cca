/*
 * Connects to a host, sends queued bytes and gathers incoming ones without blocking the event
 * loop. connectToHost() fills m_addresses from a literal or a look-up, and tryNextAddress() works
 * through them until a connect is under way. onWritable() first settles that connect and later
 * serves flush(), while onReadable() fills m_readBuffer until readAll() takes it. A failure that
 * ends the attempt goes through failWith(), which stores the texts, drops the connection and
 * signals last.
 */
#include "api/stream_socket.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr qsizetype kReadChunk = 64 * 1024;
// A fast peer must not hold the event loop, nor fill memory past the reader's
// cap before it looks: the notifier fires again for the rest.
constexpr qsizetype kReadPerWake = 1024 * 1024;

#ifdef MSG_NOSIGNAL
// Without this flag, sending on a connection the peer has reset raises SIGPIPE, whose default
// action ends the process; with it send() fails with EPIPE instead.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

QString nameOfErrno(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return QStringLiteral("ConnectionRefusedError");
    case ECONNRESET:
    case EPIPE:
        return QStringLiteral("ConnectionResetError");
    case ETIMEDOUT:
        return QStringLiteral("SocketTimeoutError");
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return QStringLiteral("NetworkError");
    case EACCES:
    case EPERM:
        return QStringLiteral("SocketAccessError");
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return QStringLiteral("SocketResourceError");
    default:
        return QStringLiteral("UnknownSocketError");
    }
}

// The status flags are read first so that adding O_NONBLOCK keeps them. FD_CLOEXEC stops a program
// started by this process from inheriting the descriptor and holding the connection open after
// close().
bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
        && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
} // namespace

StreamSocket::StreamSocket(QObject *parent)
    : QObject(parent)
{ }

StreamSocket::~StreamSocket()
{
    abort();
}

void StreamSocket::connectToHost(const QString &host, quint16 port)
{
    m_port = port;
    QHostAddress literal;
    if (literal.setAddress(host)) {
        m_addresses = { literal };
        // Queued, as a name look-up would be: callers connect after calling.
        QMetaObject::invokeMethod(this, &StreamSocket::tryNextAddress, Qt::QueuedConnection);
        return;
    }
    // An id of 0 or more marks a look-up in flight, which write() tests and abort() cancels; the
    // callback therefore resets it first.
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
        m_lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            failWith(info.errorString(), QStringLiteral("HostNotFoundError"));
            return;
        }
        m_addresses = info.addresses();
        tryNextAddress();
    });
}

// Takes addresses off the list until one connect is under way; if that one fails later,
// onWritable() calls back here for the rest. An immediate connect failure moves on to the next
// address, but failing to create or set up a socket ends the whole attempt.
void StreamSocket::tryNextAddress()
{
    while (!m_addresses.isEmpty()) {
        const QHostAddress address = m_addresses.takeFirst();
        sockaddr_storage storage {};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto *in = reinterpret_cast<sockaddr_in *>(&storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(m_port);
            // toIPv4Address() returns host byte order, hence htonl(); the IPv6 bytes below are in
            // network order already and are copied unchanged.
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(m_port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
            // The scope is an interface name ("eth0") or its index.
            const QString scope = address.scopeId();
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            in6->sin6_scope_id = numeric ? index : uint(QNetworkInterface::interfaceIndexFromName(scope));
            length = sizeof(sockaddr_in6);
        } else {
            continue;
        }
        m_fd = ::socket(storage.ss_family, SOCK_STREAM, 0);
        if (m_fd < 0) {
            fail(errno);
            return;
        }
        if (!setNonBlocking(m_fd)) {
            // Saved first, because closing the descriptor may overwrite errno.
            const int error = errno;
            closeDescriptor();
            fail(error);
            return;
        }
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
        // Where send() has no flag against it, a reset peer must not end the process.
        ::setsockopt(m_fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
        int result;
        do {
            result = ::connect(m_fd, reinterpret_cast<sockaddr *>(&storage), length);
        } while (result < 0 && errno == EINTR);
        // Success at once and EINPROGRESS share one path: the socket turns writable once the
        // connect is settled, and onWritable() reads the outcome.
        if (result == 0 || errno == EINPROGRESS) {
            m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
            connect(m_writeNotifier, &QSocketNotifier::activated, this, &StreamSocket::onWritable);
            return;
        }
        m_lastConnectError = errno;
        closeDescriptor();
    }
    // The last failure is reported: a time-out on the first address and a refusal on the second
    // give ConnectionRefusedError. ECONNREFUSED stands in when no connect recorded an error.
    fail(m_lastConnectError ? m_lastConnectError : ECONNREFUSED);
}

void StreamSocket::onWritable()
{
    if (!m_connected) {
        // Writable means the connect has ended, not that it succeeded; SO_ERROR holds its result,
        // 0 for success.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            m_lastConnectError = error;
            closeDescriptor();
            tryNextAddress();
            return;
        }
        m_connected = true;
        // An idle socket stays writable and would wake the loop without pause, so the notifier
        // remains on just for bytes queued before the connect.
        m_writeNotifier->setEnabled(!m_pendingWrite.isEmpty());
        m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_readNotifier, &QSocketNotifier::activated, this, &StreamSocket::onReadable);
        Q_EMIT connected();
        return;
    }
    flush();
}

bool StreamSocket::write(const QByteArray &bytes)
{
    m_pendingWrite += bytes;
    if (!m_connected) {
        // Still on the way: a connect in progress, a look-up, or addresses left to try, such as a
        // literal whose queued attempt has not run.
        if (m_fd >= 0 || m_lookupId >= 0 || !m_addresses.isEmpty())
            return true; // sent once connected
        m_errorString = QStringLiteral("Socket is not connected");
        m_errorName = QStringLiteral("UnconnectedSocketError");
        return false;
    }
    return flush();
}

// Sends until the queue is empty or the kernel takes no more. With 100000 bytes queued and 60000
// taken, 40000 stay and the write notifier is switched on to resume; an empty queue switches it
// off.
bool StreamSocket::flush()
{
    while (!m_pendingWrite.isEmpty()) {
        const ssize_t sent
            = ::send(m_fd, m_pendingWrite.constData(), size_t(m_pendingWrite.size()), kSendFlags);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            fail(errno);
            return false;
        }
        m_pendingWrite.remove(0, sent);
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pendingWrite.isEmpty());
    return true;
}

void StreamSocket::onReadable()
{
    // A slot of readyRead() may delete this object or abort it, so both are checked before going
    // on.
    QPointer<StreamSocket> self(this);
    bool gotBytes = false;
    qsizetype readThisWake = 0;
    // Tested before each read, so a wake can pass the limit by less than one chunk: at 1048575
    // bytes, one more read of up to 65536 follows.
    while (readThisWake < kReadPerWake) {
        const qsizetype at = m_readBuffer.size();
        m_readBuffer.resize(at + kReadChunk);
        ssize_t got;
        do {
            got = ::recv(m_fd, m_readBuffer.data() + at, size_t(kReadChunk), 0);
        } while (got < 0 && errno == EINTR);
        m_readBuffer.resize(at + qMax<ssize_t>(got, 0));
        if (got > 0) {
            gotBytes = true;
            readThisWake += got;
            continue;
        }
        const int error = errno;
        if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK))
            break;
        // The bytes that came before the end or the failure are handed over first.
        if (gotBytes) {
            Q_EMIT readyRead();
            if (!self || m_fd < 0)
                return;
        }
        if (got == 0) {
            closeDescriptor();
            Q_EMIT endOfStream();
        } else {
            fail(error);
        }
        return;
    }
    if (gotBytes)
        Q_EMIT readyRead();
}

QByteArray StreamSocket::readAll()
{
    return std::exchange(m_readBuffer, {});
}

void StreamSocket::abort()
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_addresses.clear();
    m_pendingWrite.clear();
    closeDescriptor();
}

void StreamSocket::fail(int error)
{
    failWith(qt_error_string(error), nameOfErrno(error));
}

void StreamSocket::failWith(const QString &text, const QString &name)
{
    m_errorString = text;
    m_errorName = name;
    abort();
    Q_EMIT errorOccurred();
}

void StreamSocket::closeDescriptor()
{
    // Deleted later: this may run inside one of the notifiers' own signals.
    for (QSocketNotifier *notifier : { m_readNotifier, m_writeNotifier }) {
        if (notifier) {
            // Switched off before the descriptor is closed, since the system may give its number
            // to another file at once.
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_connected = false;
}
