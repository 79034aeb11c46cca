#include "api/tcp_transport.h"

#include "api/decode_slots.h"
#include "api/korv_exception.h"
#include "api/reply_release.h"
#include "api/tcp_exchange.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {
std::atomic<int> g_workerDecodes { 0 };

TcpResult decodeNow(const QByteArray &bytes)
{
    return parseTcpReply(unmaskTcpPayload(bytes));
}

QFuture<TcpResult> startWorkerDecode(const QByteArray &bytes)
{
    return QtConcurrent::run([bytes] {
        g_workerDecodes.fetch_add(1);
        try {
            return decodeNow(bytes);
        } catch (const std::exception &e) {
            return TcpResult::failure(
                QString::fromUtf8(e.what()), QStringLiteral("6003"), QStringLiteral("DecodeError"));
        }
    });
}

// Runs on a worker with a slot the caller holds; the slot is given back whatever the outcome.
QCoro::Task<TcpResult> decodeOnWorker(const QByteArray &bytes)
{
    QFuture<TcpResult> future = startWorkerDecode(bytes);
    const TcpResult result = co_await future;
    DecodeSlots::instance().release();
    // Freed on a worker as well, once the caller is done with it.
    ReplyRelease::instance().keep(result.data);
    co_return result;
}
} // namespace

int tcpWorkerDecodeCount()
{
    return g_workerDecodes.load();
}

QCoro::Task<TcpResult> decodeTcpReply(QByteArray bytes, std::chrono::milliseconds timeout)
{
    const qsizetype size = bytes.size();
    if (size <= kTcpInlineDecodeLimit)
        co_return decodeNow(bytes);
    DecodeSlots &decodeSlots = DecodeSlots::instance();
    if (size < kTcpAlwaysWorkerSize) {
        if (!decodeSlots.tryAcquire())
            co_return decodeNow(bytes);
        co_return co_await decodeOnWorker(bytes);
    }
    // Built outside the co_await: this compiler destroys temporaries of a
    // conditional inside a co_await expression twice.
    std::optional<std::chrono::milliseconds> wait;
    if (timeout.count() > 0)
        wait = timeout;
    const bool gotSlot = co_await decodeSlots.acquire(wait);
    if (!gotSlot)
        co_return TcpResult::failure(QStringLiteral("Decrypt queue timeout"), QStringLiteral("6008"),
            QStringLiteral("TimeoutException"));
    co_return co_await decodeOnWorker(bytes);
}

QCoro::Task<QJsonObject> runTcpExchange(QUrl uri, std::chrono::milliseconds timeout, QJsonObject data)
{
    TcpRequest request { uri.path(), uri.host(), data };
    // A host URL without a port has port 0, which no server listens on: the connect fails ("6001").
    // Deleted later: the result may arrive inside one of the exchange's own signals.
    auto *exchange = new TcpExchange(uri.host(), quint16(qMax(0, uri.port(0))), timeout);
    exchange->start(encodeTcpRequest(request));
    if (!exchange->hasResult())
        co_await qCoro(exchange, &TcpExchange::finished);
    const TcpResult result = exchange->result();
    exchange->close();
    exchange->deleteLater();
    if (result.isError())
        throw KORVException(result.error);
    co_return result.toMap();
}
