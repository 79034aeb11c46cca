// Cost of decoding a TCP reply (chained unmasking, strict UTF-8, JSON object)
// against parsing the same JSON with QJsonDocument alone.
#include "api/tcp_codec.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {
// A node list like the servers send, grown to `size` bytes.
QByteArray replyOfSize(qsizetype size)
{
    QByteArray out = "{\"status\":\"ok\",\"nodes\":[";
    const QByteArray tail = "]}";
    for (int i = 0;; ++i) {
        const QByteArray node = QByteArray(i ? "," : "") + "{\"id\":" + QByteArray::number(i)
            + ",\"name\":\"Node " + QByteArray::number(i) + " Zürich\",\"host\":\"n" + QByteArray::number(i)
            + ".example.invalid\",\"port\":443,\"region\":\"eu\",\"status\":1,\"max_online\":500}";
        if (out.size() + node.size() + tail.size() > size)
            break;
        out += node;
    }
    return out + tail;
}

void BM_UnmaskAndParse(benchmark::State &state)
{
    const QByteArray wire = maskTcpReply(replyOfSize(state.range(0)));
    for (auto _ : state) {
        TcpResult r = parseTcpReply(unmaskTcpPayload(wire));
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * wire.size());
}

void BM_QJsonDocumentOnly(benchmark::State &state)
{
    const QByteArray plain = replyOfSize(state.range(0));
    for (auto _ : state) {
        QJsonObject o = QJsonDocument::fromJson(plain).object();
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
}

void BM_UnmaskOnly(benchmark::State &state)
{
    const QByteArray wire = maskTcpReply(replyOfSize(state.range(0)));
    for (auto _ : state) {
        QByteArray plain = unmaskTcpPayload(wire);
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * wire.size());
}
} // namespace

BENCHMARK(BM_UnmaskAndParse)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QJsonDocumentOnly)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnmaskOnly)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
