/*
 * Times one DNS query sent straight to a configured resolver over UDP, and tries TCP connects to
 * ports on this machine. The DNS side needs the bytes from buildDnsTestQuery and the target from
 * dnsTestResolver; dnsQueryLatency then waits for a reply or the time-out. On the port side
 * isLocalPortOpen answers for one port, and localPortReport pairs such answers with the ports by
 * index.
 */
#include "connection/network_checks.h"

#include "platform/builtin_config.h"
#include "platform/shared_completion.h"
#include "platform/tcp_connect.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

#include <unistd.h>

namespace {
// Widely served, so any recursive resolver answers it from its cache.
const QString kQuestionName = QStringLiteral("yahoo.com");
constexpr int kPortCheckDefault = 1234;
constexpr int kTunnelProxyDefault = 9876;
} // namespace

DnsResolver dnsTestResolver()
{
    const QJsonObject entry = BuiltinConfig::object(QStringLiteral("dns_test_resolver"));
    DnsResolver resolver;
    resolver.address = QHostAddress(entry.value(QStringLiteral("address")).toString());
    const int port = entry.value(QStringLiteral("port")).toInt(kDnsDefaultPort);
    // The range is checked before the narrowing to 16 bits: 70000 gives the default port here,
    // while a bare cast would make it 4464.
    resolver.port = quint16(port > 0 && port <= 65535 ? port : kDnsDefaultPort);
    return resolver;
}

QString dnsTestQuestionName()
{
    return kQuestionName;
}

QByteArray buildDnsTestQuery()
{
    QByteArray query = QByteArray::fromHex("196B"
                                           "0100"
                                           "0001"
                                           "0000"
                                           "0000"
                                           "0000");
    for (const QString &label : kQuestionName.split(QLatin1Char('.'))) {
        // DNS names carry a length byte before each label, so a label of five letters adds six
        // bytes. Labels must stay ASCII and within 63 bytes.
        query.append(char(label.size()));
        query.append(label.toLatin1());
    }
    query.append('\0');
    query.append(QByteArray::fromHex("0001"
                                     "0001"));
    return query;
}

QCoro::Task<std::optional<double>> dnsQueryLatency(
    QByteArray query, DnsResolver resolver, std::chrono::milliseconds timeout)
{
    // Lives in the coroutine's frame until the wait ends. The callbacks hold a plain pointer,
    // since a shared one stored in the connections of its own socket would keep the object alive
    // by itself.
    struct Exchange
    {
        QUdpSocket socket;
        QTimer timer;
        QElapsedTimer stopwatch;
        SharedCompletion done;
        std::optional<double> elapsed;
    };
    auto exchange = std::make_shared<Exchange>();
    // Timed against the resolver itself; asking the desktop for a proxy
    // would also block this thread.
    exchange->socket.setProxy(QNetworkProxy::NoProxy);
    if (resolver.address.isNull() || !exchange->socket.bind(QHostAddress::AnyIPv4, 0))
        co_return std::nullopt;
    Exchange *raw = exchange.get();
    // Reply and time-out both end here and the first one wins. The value is stored before done
    // completes, because the coroutine reads elapsed once it resumes.
    auto finish = [raw](std::optional<double> value) {
        if (raw->done.isDone())
            return;
        raw->elapsed = value;
        raw->timer.stop();
        QObject::disconnect(&raw->socket, nullptr, nullptr, nullptr);
        raw->socket.close();
        raw->done.complete();
    };
    // Whatever comes back first counts as the answer.
    QObject::connect(&exchange->socket, &QUdpSocket::readyRead,
        [raw, finish] { finish(double(raw->stopwatch.elapsed())); });
    exchange->timer.setSingleShot(true);
    QObject::connect(&exchange->timer, &QTimer::timeout, [finish] { finish(std::nullopt); });
    exchange->stopwatch.start();
    // writeDatagram returns -1 on error, which fails this comparison too, so a failed send ends at
    // once instead of waiting for the time-out.
    if (exchange->socket.writeDatagram(query, resolver.address, resolver.port) != query.size())
        co_return std::nullopt;
    exchange->timer.start(timeout);
    co_await exchange->done;
    co_return exchange->elapsed;
}

QCoro::Task<bool> isLocalPortOpen(quint16 port, std::chrono::milliseconds timeout)
{
    QCoro::Task<TcpConnectResult> connecting
        = connectTcp(QHostAddress(QHostAddress::LocalHost), port, timeout);
    const TcpConnectResult result = co_await std::move(connecting);
    // A successful connect hands over an open descriptor, which has to be closed here or each
    // check would leak one.
    if (!result.ok())
        co_return false;
    ::close(int(result.descriptor));
    co_return true;
}

QList<quint16> localCheckPorts()
{
    const int first = BuiltinConfig::integer(QStringLiteral("port_check_port"), kPortCheckDefault);
    const int proxy = BuiltinConfig::integer(QStringLiteral("tunnel_proxy_port"), kTunnelProxyDefault);
    return { quint16(first), quint16(proxy) };
}

QString localPortReport(const QList<quint16> &ports, const QList<bool> &open)
{
    QStringList lines;
    // A port without a result counts as closed: ports 1234 and 9876 with the single answer true
    // give "1234: OPEN" and "9876: closed".
    for (qsizetype i = 0; i < ports.size(); ++i)
        lines << QString::number(ports.at(i)) + QStringLiteral(": ")
                + (i < open.size() && open.at(i) ? QStringLiteral("OPEN") : QStringLiteral("closed"));
    return lines.join(QLatin1Char('\n'));
}
