#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// Two small diagnostics: how fast a DNS resolver answers, and whether
// anything listens on the local ports of the tunnel's helpers.

inline constexpr std::chrono::milliseconds kDnsQueryTimeout { 3000 };
inline constexpr std::chrono::milliseconds kLocalPortTimeout { 300 };
inline constexpr int kDnsDefaultPort = 53;

// The resolver the DNS test asks: an address literal and its port, from the
// built-in configuration (port 53 unless given).
struct DnsResolver
{
    QHostAddress address;
    quint16 port = kDnsDefaultPort;
};
DnsResolver dnsTestResolver();

// The 27-byte "A" query with recursion desired for the fixed question name.
QByteArray buildDnsTestQuery();
// A name of two labels, five and three letters long.
QString dnsTestQuestionName();

// The answer time in whole milliseconds of the first datagram back; none
// after the time-out or on any socket error.
QCoro::Task<std::optional<double>> dnsQueryLatency(
    QByteArray query, DnsResolver resolver, std::chrono::milliseconds timeout = kDnsQueryTimeout);

// A TCP connect to 127.0.0.1 within the time-out.
QCoro::Task<bool> isLocalPortOpen(quint16 port, std::chrono::milliseconds timeout = kLocalPortTimeout);
// The ports the port check looks at, in report order.
QList<quint16> localCheckPorts();
// "<port>: OPEN" or "<port>: closed", one line per port.
QString localPortReport(const QList<quint16> &ports, const QList<bool> &open);
