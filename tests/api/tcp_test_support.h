#pragma once

#include "api/korv_exception.h"
#include "api/tcp_transport.h"
#include "tests/support/task_wait.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>

// A reply object of exactly `size` bytes of JSON text.
inline QByteArray tcpObjectOfSize(qsizetype size)
{
    const QByteArray head = "{\"status\":\"ok\",\"pad\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(qMax<qsizetype>(0, size - head.size() - tail.size()), 'x') + tail;
}

// The exchange's reply, or {"error": its error map} when it threw.
inline QCoro::Task<QJsonObject> tcpExchangeOutcome(
    QUrl uri, std::chrono::milliseconds timeout, QJsonObject data)
{
    try {
        co_return co_await runTcpExchange(uri, timeout, data);
    } catch (const KORVException &e) {
        co_return QJsonObject { { QStringLiteral("error"), e.errorMap() },
            { QStringLiteral("text"), e.text() } };
    }
}

inline bool spinUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    return waitUntil(done, limitMs);
}
