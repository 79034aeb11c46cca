/*
 * Opens a TCP connection without blocking the thread: the kernel starts the connect and the
 * coroutine awaits writability of the socket on the event loop. The address is first turned into a
 * socket address, and SO_ERROR gives the verdict at the end. Each failure after the descriptor
 * exists closes it, so only success hands one out.
 */
#include "platform/tcp_connect.h"

#include <QCoroSignal>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QCoro::Task<TcpConnectResult> connectTcp(
    QHostAddress address, quint16 port, std::chrono::milliseconds deadline)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        memcpy(&in6->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    } else if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        co_return TcpConnectResult { -1, EAFNOSUPPORT };
    }

    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        co_return TcpConnectResult { -1, errno };
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) == 0)
        co_return TcpConnectResult { fd, 0 };
    if (errno != EINPROGRESS) {
        // close() may overwrite errno, so the code is saved first.
        const int error = errno;
        ::close(fd);
        co_return TcpConnectResult { -1, error };
    }

    QSocketNotifier notifier(fd, QSocketNotifier::Write);
    const auto fired = co_await qCoro(&notifier, &QSocketNotifier::activated, deadline);
    // The notifier must stop watching before the descriptor is closed or handed to the caller.
    notifier.setEnabled(false);
    // Survives only when the deadline passes. Writability alone does not prove success, since a
    // refused connect fires the notifier too, so the socket's own status replaces this value, 0
    // meaning connected.
    int error = ETIMEDOUT;
    if (fired) {
        socklen_t size = sizeof(error);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        co_return TcpConnectResult { -1, error };
    }
    co_return TcpConnectResult { fd, 0 };
}
