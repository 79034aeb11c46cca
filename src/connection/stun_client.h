#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// One STUN server to ask for the public address.
struct StunServer
{
    QString host;
    int port = 3478;

    bool operator==(const StunServer &) const = default;
};

inline constexpr int kStunDefaultPort = 3478;
inline constexpr quint32 kStunMagicCookie = 0x2112A442;
inline constexpr std::chrono::milliseconds kStunBaseTimeout { 700 };
inline constexpr std::chrono::milliseconds kStunMaxAttemptTimeout { 5000 };
inline constexpr std::chrono::milliseconds kStunBackoffBase { 200 };
inline constexpr std::chrono::milliseconds kStunResolveTimeout { 5000 };
// Random spreads laid over the attempt time-out and the back-off.
inline constexpr int kStunTimeoutJitterMs = 150;
inline constexpr int kStunBackoffJitterMs = 200;

// A uniform draw in [0, bound); the secure generator unless a test gives one.
using StunRandom = std::function<quint32(quint32 bound)>;
StunRandom secureStunRandom();

// "host:port", "[v6]:port" or a bare host; a port that is no integer in
// 0..65535 reads as 3478.
StunServer parseHostPort(const QString &value);
// The configured list ("stun_servers"), else the built-in ones.
QList<StunServer> stunServers();
QList<StunServer> builtinStunServers();

QByteArray buildStunBindingRequest(const QByteArray &transactionId);
// The mapped address of a success response to this transaction, from its
// first usable XOR-MAPPED-ADDRESS; none for anything else.
std::optional<QHostAddress> parseStunResponse(const QByteArray &datagram, const QByteArray &transactionId);
// min(base × 2^n, 5 s) plus up to 149 ms; tests shorten the base.
std::chrono::milliseconds stunAttemptTimeout(
    int n, const StunRandom &random, std::chrono::milliseconds base = kStunBaseTimeout);
std::chrono::milliseconds stunBackoff(int n, const StunRandom &random);

// One binding query to one server: a DNS look-up, then at most
// 1 + retries attempts, each on a fresh socket with a fresh transaction id.
// Throws on failure.
class StunClient final
{
public:
    StunClient(QString host, int port, StunRandom random = secureStunRandom());

    QString host;
    int port;
    int retries = 1;
    std::chrono::milliseconds baseTimeout = kStunBaseTimeout;
    std::chrono::milliseconds resolveTimeout = kStunResolveTimeout;
    StunRandom random;

    QCoro::Task<QHostAddress> query();

private:
    QCoro::Task<QHostAddress> attempt(QHostAddress address, int n);
};

// The mapped address as text, "" on any failure.
QCoro::Task<QString> stunQuery(QString host, int port, StunRandom random = secureStunRandom(),
    std::chrono::milliseconds baseTimeout = kStunBaseTimeout);
// Tries the servers in order: (address, server host) of the first answer,
// ("", "") when none answered.
QCoro::Task<std::pair<QString, QString>> stunPublicIp(
    StunRandom random = secureStunRandom(), std::chrono::milliseconds baseTimeout = kStunBaseTimeout);
