#pragma once

#include "api/tcp_codec.h"

#include <QJsonObject>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

// Client side of the TCP API protocol.

inline constexpr std::chrono::milliseconds kTcpDefaultTimeout { 30000 };

// One request over one connection to uri's host and port: path = uri's path
// (no query), domain = uri's host. Returns {"data": reply object}; throws
// KORVException with {"message", "code", "type"} (codes 6001 to 6008) on any
// failure. The time-out covers connect, send and receive, not the decode;
// a zero or negative time-out means none.
QCoro::Task<QJsonObject> runTcpExchange(QUrl uri, std::chrono::milliseconds timeout, QJsonObject data);

// Unmask and parse a finished reply: inline up to 64 KiB, on a worker when a
// decode slot is free up to 512 KiB, always on a worker (waiting at most
// `timeout` for a slot, else "6008") from 512 KiB up.
QCoro::Task<TcpResult> decodeTcpReply(QByteArray bytes, std::chrono::milliseconds timeout);

// How many reply decodes have run on a worker thread (for tests and benches).
int tcpWorkerDecodeCount();
