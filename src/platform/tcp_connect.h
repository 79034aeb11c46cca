#pragma once

#include <QCoroTask>
#include <QHostAddress>

#include <chrono>

// The outcome of one TCP connection attempt: a connected descriptor that the
// caller owns, or the OS error of the attempt (ETIMEDOUT past the deadline).
struct TcpConnectResult
{
    qintptr descriptor = -1;
    int osError = 0;
    bool ok() const { return descriptor >= 0; }
};

// A non-blocking connect to an address literal, waited for on the event
// loop. Unlike QAbstractSocket it keeps the OS error code, so a caller can
// tell "address not available" from any other failure without reading texts.
QCoro::Task<TcpConnectResult> connectTcp(
    QHostAddress address, quint16 port, std::chrono::milliseconds deadline);
