// Cost of reading a chunked HTTP reply over loopback: 4 MiB in chunks of 64
// bytes and of 16 KiB, against the same body sent with a Content-Length.
#include "api/http_exchange.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

namespace {
constexpr qsizetype kBody = 4 << 20;

// Whole pieces only are sent, so `chunk` must divide kBody: 64 gives 65,536 chunks and 16 KiB
// gives 256. Any other size would make the body too long and fail the size check in exchangeAll().
QByteArray chunkedReply(qsizetype chunk)
{
    QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray piece(chunk, 'x');
    // Chunk sizes are written in hexadecimal, so 64 goes out as "40" and 16,384 as "4000".
    for (qsizetype sent = 0; sent < kBody; sent += chunk)
        out += QByteArray::number(chunk, 16) + "\r\n" + piece + "\r\n";
    return out + "0\r\n\r\n";
}

QByteArray lengthReply()
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kBody) + "\r\n\r\n"
        + QByteArray(kBody, 'x');
}

// The server lives on the benchmark's own thread, so its accepting and writing run inside the same
// event loop and are part of the measured time.
void exchangeAll(benchmark::State &state, const QByteArray &reply)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        // The request is not parsed: its arrival alone sets off the prepared reply. Closing
        // afterwards still lets the queued bytes go out first.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &reply] {
            s->readAll();
            s->write(reply);
            s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    });
    for (auto _ : state) {
        OutgoingHttpRequest request;
        request.verb = "GET";
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        request.target = "/";
        request.hostHeader = "127.0.0.1";
        request.maxBodyBytes = 2 * kBody;
        HttpExchange exchange(request);
        QEventLoop loop;
        QObject::connect(&exchange, &HttpExchange::finished, &loop, &QEventLoop::quit);
        exchange.start(std::chrono::seconds(30), ApiFailure::timeout(QStringLiteral("timed out")));
        // An exchange that finished within start() has already called quit(), which does nothing
        // to a loop not yet running, so exec() would then wait forever.
        if (!exchange.isFinished())
            loop.exec();
        if (!exchange.response() || exchange.response()->body.size() != kBody)
            state.SkipWithError("the reply did not arrive whole");
    }
    // This counts header and chunk framing too: a 64-byte chunk takes 70 bytes on the wire.
    // Compare the times, not the rates, between framings.
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}

void BM_ChunkedSmall(benchmark::State &state)
{
    exchangeAll(state, chunkedReply(64));
}
void BM_ChunkedLarge(benchmark::State &state)
{
    exchangeAll(state, chunkedReply(16 << 10));
}
void BM_ContentLength(benchmark::State &state)
{
    exchangeAll(state, lengthReply());
}
} // namespace

BENCHMARK(BM_ChunkedSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkedLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentLength)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
