// Cost of decoding a TCP reply (chained unmasking, strict UTF-8, JSON object)
// against parsing the same JSON with QJsonDocument alone; and what letting go
// of a decoded 10 MiB reply costs the calling (UI) thread when the tree is
// freed there against when the release thread frees it.
#include "api/reply_release.h"
#include "api/tcp_codec.h"
#include "api/tcp_transport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <ctime>
#include <iostream>
#include <map>
#include <string>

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
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// CPU time the calling thread spends dropping its reply and running what its
// event loop has queued meanwhile (the decoder's future watcher keeps a copy
// of the result until its deferred delete).
double callerReleaseSeconds(TcpResult &reply)
{
    const qint64 start = threadCpuNs();
    reply = TcpResult {};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return double(threadCpuNs() - start) / 1e9;
}

// Before: decoded on a worker, the tree comes back and is freed by whoever
// drops it last, here the calling thread.
void BM_ReleaseOnCallingThread(benchmark::State &state)
{
    const QByteArray wire = maskTcpReply(replyOfSize(state.range(0)));
    for (auto _ : state) {
        TcpResult reply
            = QtConcurrent::run([&wire] { return parseTcpReply(unmaskTcpPayload(wire)); }).result();
        state.SetIterationTime(callerReleaseSeconds(reply));
    }
}

// After: the transport's decode, which hands the tree to the release thread.
void BM_ReleaseOnReleaseThread(benchmark::State &state)
{
    const QByteArray wire = maskTcpReply(replyOfSize(state.range(0)));
    ReplyRelease &release = ReplyRelease::instance();
    release.setHold(std::chrono::milliseconds(0));
    for (auto _ : state) {
        TcpResult reply = QCoro::waitFor(decodeTcpReply(wire, std::chrono::seconds(60)));
        state.SetIterationTime(callerReleaseSeconds(reply));
        // Outside the figure: the held tree goes before the next one comes.
        state.PauseTiming();
        while (release.held() > 0)
            QCoreApplication::processEvents();
        release.waitForWorker();
        state.ResumeTiming();
    }
    release.setHold(ReplyRelease::kDefaultHold);
}

// Prints the runs as usual, then the release figures as a ratio of this run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        const std::string size = "/" + std::to_string(10 << 20) + "/iterations:8/manual_time";
        const auto before = m_seconds.find("BM_ReleaseOnCallingThread" + size);
        const auto after = m_seconds.find("BM_ReleaseOnReleaseThread" + size);
        if (before == m_seconds.end() || after == m_seconds.end() || after->second <= 0)
            return;
        std::cout << "\nReleasing a decoded 10 MiB reply, calling thread: " << before->second
                  << " us before, " << after->second
                  << " us after; before / after = " << before->second / after->second << "\n";
    }

private:
    std::map<std::string, double> m_seconds;
};
} // namespace

BENCHMARK(BM_ReleaseOnCallingThread)
    ->Arg(10 << 20)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReleaseOnReleaseThread)
    ->Arg(10 << 20)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnmaskAndParse)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QJsonDocumentOnly)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnmaskOnly)->Arg(64 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The transport's decode resumes on an event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
