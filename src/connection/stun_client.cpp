/*
 * Finds this machine's public address by sending STUN binding requests over UDP and decoding the
 * mapped address in the reply. stunPublicIp walks the server list in order and hands one entry at
 * a time to stunQuery, which turns a failure into an empty text so that the walk can go on.
 * Beneath it a StunClient resolves the host once, then makes its attempts against a single chosen
 * address with a growing pause between them. An attempt keeps its socket, timer and outcome in an
 * Exchange, and the first handler to finish it wakes the waiting coroutine. Ids and delays are
 * drawn through StunRandom, so a fixed source makes them repeatable.
 */
#include "connection/stun_client.h"

#include "api/config_consts.h"
#include "core/helpers.h"
#include "platform/builtin_config.h"
#include "platform/shared_completion.h"
#include "platform/traced_exception.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <memory>

namespace {

// Big-endian, as on the wire: bytes 01 01 give 0x0101. The casts to quint8 stop a byte of 0x80 or
// more from being sign-extended. The caller must have checked that at + 1 lies inside the array.
quint16 readU16(const QByteArray &bytes, qsizetype at)
{
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

quint32 readU32(const QByteArray &bytes, qsizetype at)
{
    return (quint32(readU16(bytes, at)) << 16) | readU16(bytes, at + 2);
}

// The same value as kStunMagicCookie, in wire order, so that it can be appended to a request and
// indexed byte by byte as an XOR mask.
QByteArray cookieBytes()
{
    return QByteArray::fromHex("2112A442");
}

// One attempt's socket, time-out and outcome; shared by the handlers and the
// waiting coroutine, so whichever ends first leaves the others harmless.
struct Exchange
{
    QUdpSocket socket;
    QTimer timer;
    SharedCompletion done;
    std::optional<QHostAddress> answer;
    QString error;

    // The first call wins; a later one returns before it touches the outcome. The outcome is
    // stored before done completes, so the coroutine that wakes on it finds it in place.
    void finish(std::optional<QHostAddress> address, const QString &failure)
    {
        if (done.isDone())
            return;
        answer = std::move(address);
        error = failure;
        timer.stop();
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        socket.close();
        done.complete();
    }
};

// Gives an empty list when the look-up fails or runs past the limit, and leaves it to the caller
// to make that an error. A literal address skips DNS and the timer.
QCoro::Task<QList<QHostAddress>> resolve(QString host, std::chrono::milliseconds limit)
{
    const QHostAddress literal(host);
    if (!literal.isNull())
        co_return QList<QHostAddress> { literal };
    struct Lookup
    {
        SharedCompletion done;
        QList<QHostAddress> addresses;
        QTimer timer;
        int id = -1;
    };
    auto lookup = std::make_shared<Lookup>();
    lookup->timer.setSingleShot(true);
    // The handlers hold weak pointers. A shared one stored in the timer's own connection would
    // keep the Lookup alive for good, and a late result finds nothing to write to once the
    // coroutine has gone.
    QObject::connect(&lookup->timer, &QTimer::timeout, [weak = std::weak_ptr(lookup)] {
        if (const auto alive = weak.lock()) {
            // The id is set by now, because the timer is started only after lookupHost has
            // returned.
            QHostInfo::abortHostLookup(alive->id);
            alive->done.complete();
        }
    });
    lookup->id = QHostInfo::lookupHost(
        host, QCoreApplication::instance(), [weak = std::weak_ptr(lookup)](const QHostInfo &info) {
            const auto alive = weak.lock();
            // A result that arrives after the time-out is dropped, as the waiter has already been
            // released with an empty list.
            if (!alive || alive->done.isDone())
                return;
            if (info.error() == QHostInfo::NoError)
                alive->addresses = info.addresses();
            alive->timer.stop();
            alive->done.complete();
        });
    lookup->timer.start(limit);
    co_await lookup->done;
    co_return lookup->addresses;
}

} // namespace

// A bound of 0 leaves no value to draw, so it gives 0 without asking the generator.
StunRandom secureStunRandom()
{
    return [](quint32 bound) { return bound == 0 ? 0u : QRandomGenerator::system()->bounded(bound); };
}

// The last colon separates the port, so "[v6]:3479" gives host "v6" and port 3479, while
// "host:70000" keeps the host and takes port 3478. An IPv6 address therefore needs both its
// brackets and a port, or its own last colon is taken as the separator.
StunServer parseHostPort(const QString &value)
{
    StunServer server;
    QString host = value;
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const int port = value.mid(colon + 1).toInt(&ok);
        // A number past the port range is as unusable as a word: it must not
        // wrap round to some other port.
        server.port = ok && port >= 0 && port <= 65535 ? port : kStunDefaultPort;
        host = value.left(colon);
    }
    if (host.startsWith(QLatin1Char('[')))
        host.remove(0, 1);
    if (host.endsWith(QLatin1Char(']')))
        host.chop(1);
    server.host = host;
    return server;
}

QList<StunServer> builtinStunServers()
{
    QList<StunServer> servers;
    for (const QString &entry : BuiltinConfig::texts(QStringLiteral("stun_builtin_servers")))
        servers << parseHostPort(entry);
    return servers;
}

// The configured list is used whole or not at all: one element that is neither a text nor a number
// discards it. An empty array, another JSON type or unreadable text also leads to the built-in
// servers.
QList<StunServer> stunServers()
{
    const QString configured = configValue(QStringLiteral("stun_servers"));
    if (!configured.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(configured.toUtf8());
        if (doc.isArray()) {
            QList<StunServer> servers;
            bool allRead = true;
            for (const QJsonValue &v : doc.array()) {
                if (!v.isString() && !v.isDouble()) {
                    allRead = false;
                    break;
                }
                servers << parseHostPort(textOfJson(v));
            }
            if (allRead && !servers.isEmpty())
                return servers;
        }
    }
    return builtinStunServers();
}

// The 20-byte header alone: type 0x0001 for a binding request, length 0 because no attributes
// follow, the cookie and the transaction id. The id must hold 12 bytes, since a shorter one would
// shorten the header.
QByteArray buildStunBindingRequest(const QByteArray &transactionId)
{
    QByteArray request = QByteArray::fromHex("00010000") + cookieBytes();
    request += transactionId.left(12);
    return request;
}

std::optional<QHostAddress> parseStunResponse(const QByteArray &datagram, const QByteArray &transactionId)
{
    // The size test comes first because the reads do not check bounds. 20 bytes is the fixed
    // header, and 0x0101 marks a binding success response.
    if (datagram.size() < 20 || readU16(datagram, 0) != 0x0101)
        return std::nullopt;
    // The length field counts the bytes after the header: 12 gives an end of 32. A datagram
    // shorter than that is refused, and bytes beyond it are ignored.
    const qsizetype end = 20 + readU16(datagram, 2);
    if (datagram.size() < end || readU32(datagram, 4) != kStunMagicCookie
        || datagram.mid(8, 12) != transactionId)
        return std::nullopt;
    const QByteArray cookie = cookieBytes();
    qsizetype at = 20;
    // An attribute header takes four bytes. Padding may carry the position past the end, which
    // makes the signed difference negative and ends the loop.
    while (end - at >= 4) {
        const quint16 type = readU16(datagram, at);
        const quint16 length = readU16(datagram, at + 2);
        const qsizetype value = at + 4;
        if (value + length > end)
            break;
        // 0x0020 is XOR-MAPPED-ADDRESS. Its value holds a reserved byte, the family, two port
        // bytes and the address, so IPv4 needs 4 + 4 = 8 bytes and IPv6 4 + 16 = 20. Another
        // family, or IPv6 cut short, falls through to the next attribute.
        if (type == 0x0020 && length >= 8) {
            const quint8 family = quint8(datagram.at(value + 1));
            if (family == 1) {
                quint32 ip = 0;
                // The address was XORed with the cookie: a first byte of 0xE1 against 0x21 gives
                // 0xC0, which is 192.
                for (int i = 0; i < 4; ++i)
                    ip = (ip << 8) | quint8(datagram.at(value + 4 + i) ^ cookie.at(i));
                return QHostAddress(ip);
            }
            if (family == 2 && length >= 20) {
                // IPv6 is masked with the cookie followed by the transaction id. The comparison
                // above has proved the id to be 12 bytes long, so the mask covers all 16.
                const QByteArray mask = cookie + transactionId;
                Q_IPV6ADDR ip;
                for (int i = 0; i < 16; ++i)
                    ip[i] = quint8(datagram.at(value + 4 + i) ^ mask.at(i));
                return QHostAddress(ip);
            }
        }
        // Values are padded to a multiple of four: a length of 5 advances by 8, and a length of 8
        // by 8.
        at = value + ((length + 3) / 4) * 4;
    }
    return std::nullopt;
}

// With the default base, n = 0, 1, 2, 3 gives 700, 1400, 2800 and 5000 ms, the last cut from 5600.
// The jitter is added after the cap, so the sum can reach 5149 ms.
std::chrono::milliseconds stunAttemptTimeout(int n, const StunRandom &random, std::chrono::milliseconds base)
{
    const auto grown = std::min(base * (1 << n), kStunMaxAttemptTimeout);
    return grown + std::chrono::milliseconds(random(kStunTimeoutJitterMs));
}

// The pause after attempt n, without a cap: 200 to 399 ms after the first, 400 to 599 ms after the
// second.
std::chrono::milliseconds stunBackoff(int n, const StunRandom &random)
{
    return kStunBackoffBase * (1 << n) + std::chrono::milliseconds(random(kStunBackoffJitterMs));
}

// An empty function is replaced by the secure source, so the attempts can call random without
// testing it.
StunClient::StunClient(QString serverHost, int serverPort, StunRandom rng)
    : host(std::move(serverHost))
    , port(serverPort)
    , random(rng ? std::move(rng) : secureStunRandom())
{ }

// The task reads the client's members after it has been suspended, so the client must outlive it.
// It throws when the host gives no address, and otherwise passes on the exception of the last
// attempt.
QCoro::Task<QHostAddress> StunClient::query()
{
    QCoro::Task<QList<QHostAddress>> lookup = resolve(host, resolveTimeout);
    const QList<QHostAddress> addresses = co_await std::move(lookup);
    if (addresses.isEmpty())
        throw TracedException(QStringLiteral("Could not resolve STUN server ") + host);
    // The first IPv4 address is preferred, else the first address of any kind. The retries go to
    // the same one.
    QHostAddress target = addresses.constFirst();
    for (const QHostAddress &a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            target = a;
            break;
        }
    }
    for (int n = 0;; ++n) {
        try {
            QCoro::Task<QHostAddress> once = attempt(target, n);
            co_return co_await std::move(once);
        } catch (...) {
            // With retries = 1, a failure at n = 0 leads to a pause and a failure at n = 1 is
            // thrown on, so no pause follows the last attempt.
            if (n >= retries)
                throw;
        }
        // The pause stands outside the handler because C++ does not allow co_await inside a catch
        // block.
        QTimer pause;
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer);
        pause.start(stunBackoff(n, random));
        QCoro::Task<> paused = qCoro(pause).waitForTimeout();
        co_await std::move(paused);
    }
}

QCoro::Task<QHostAddress> StunClient::attempt(QHostAddress address, int n)
{
    auto exchange = std::make_shared<Exchange>();
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    // The request goes straight to the server: the address it reports is
    // this machine's. Asking the desktop for a proxy would also block this
    // thread for each attempt.
    exchange->socket.setProxy(QNetworkProxy::NoProxy);
    // The wildcard address must be of the target's family; port 0 lets the system pick a free one.
    if (!exchange->socket.bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0))
        throw TracedException(QStringLiteral("STUN bind failed: ") + exchange->socket.errorString());
    // The loop overwrites the uninitialised bytes. The random id is what ties a reply to this
    // attempt, so a late answer to an earlier one does not match.
    QByteArray id(12, Qt::Uninitialized);
    for (char &byte : id)
        byte = char(random(256));
    const QByteArray request = buildStunBindingRequest(id);
    if (exchange->socket.writeDatagram(request, address, quint16(port)) != request.size())
        throw TracedException(QStringLiteral("STUN send failed: ") + exchange->socket.errorString());
    // A plain pointer is enough, since the socket and timer that hold these handlers are members
    // of the Exchange. A shared pointer here would form a cycle and leak it.
    Exchange *raw = exchange.get();
    QObject::connect(&exchange->socket, &QUdpSocket::readyRead, [raw, id] {
        // Pending datagrams are read until none is left or one matches, because QUdpSocket may not
        // signal again while some stay unread.
        while (raw->socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = raw->socket.receiveDatagram();
            // Stray or malformed datagrams never end the attempt.
            if (const std::optional<QHostAddress> mapped = parseStunResponse(datagram.data(), id)) {
                raw->finish(mapped, {});
                return;
            }
        }
    });
    exchange->timer.setSingleShot(true);
    // The attempt's bounds are exact; a coarse timer may stretch them by 5 %.
    exchange->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(
        &exchange->timer, &QTimer::timeout, [raw] { raw->finish(std::nullopt, QStringLiteral("Timeout")); });
    exchange->timer.start(stunAttemptTimeout(n, random, baseTimeout));
    co_await exchange->done;
    if (!exchange->answer)
        throw TracedException(exchange->error);
    co_return *exchange->answer;
}

QCoro::Task<QString> stunQuery(
    QString host, int port, StunRandom random, std::chrono::milliseconds baseTimeout)
{
    try {
        StunClient client(std::move(host), port, std::move(random));
        client.baseTimeout = baseTimeout;
        const QHostAddress mapped = co_await client.query();
        co_return mapped.toString();
    } catch (...) {
        co_return QString();
    }
}

// Servers are asked one after another, and the first answer ends the walk. With the defaults a
// silent server costs at most about 7.8 s: 5000 ms of look-up, 849 ms, a pause of 399 ms, then
// 1549 ms.
QCoro::Task<std::pair<QString, QString>> stunPublicIp(
    StunRandom random, std::chrono::milliseconds baseTimeout)
{
    for (const StunServer &server : stunServers()) {
        // Named first: this compiler may destroy a temporary argument of a
        // co_await expression twice.
        QCoro::Task<QString> query = stunQuery(server.host, server.port, random, baseTimeout);
        const QString address = co_await std::move(query);
        if (!address.isEmpty())
            co_return std::pair { address, server.host };
    }
    co_return std::pair { QString(), QString() };
}
