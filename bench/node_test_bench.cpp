// Node tests at once against loopback TLS nodes served from several threads:
// one node alone against 300 together, every node of both answering after
// the same spread of latencies' slowest (so "one alone" is the floor the 300
// can reach), and the longest stall of the event loop while the tests run:
// as time between two ticks of a 1 ms timer (which includes waiting for a
// core on a loaded machine) and as the UI thread's own CPU time in that gap
// (the work that held the loop).
#include "connection/node_model.h"
#include "connection/node_test.h"
#include "connection/node_tls_workers.h"
#include "tests/fake_service/node_tls_servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {
constexpr int kServingThreads = 4;
// CPU time of the calling thread so far, in ms.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The 300 answer after 0, 5, ... 45 ms; the one alone after the slowest.
int latencyOf(int index, int count)
{
    return count == 1 ? 45 : (index % 10) * 5;
}

// One serving thread; its fake nodes live on it.
struct Server
{
    QThread thread;
    QObject *context = new QObject; // lives on the thread, parent of its nodes

    Server()
    {
        context->moveToThread(&thread);
        thread.start();
    }
    ~Server()
    {
        QMetaObject::invokeMethod(
            context, [this] { delete context; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// The nodes, spread over the serving threads, under one test authority.
struct Farm
{
    TestCa ca;
    TestCa otherCa { QStringLiteral("Untrusted Test CA") };
    std::vector<std::unique_ptr<Server>> serving;
    QList<NodePtr> nodes;

    explicit Farm(int count)
    {
        for (int t = 0; t < kServingThreads; ++t)
            serving.push_back(std::make_unique<Server>());
        for (int i = 0; i < count; ++i) {
            Server &server = *serving[size_t(i % kServingThreads)];
            QMetaObject::invokeMethod(
                server.context,
                [&server, this, i, count] {
                    NodeScript script;
                    script.host = QStringLiteral("bench-%1.nodes.test").arg(i);
                    script.replyDelayMs = latencyOf(i, count);
                    auto *node = new FakeNodeServer(ca, otherCa, script, server.context);
                    nodes << Node::sharedFromJson(NodeTlsServers::nodeJson(*node));
                },
                Qt::BlockingQueuedConnection);
        }
    }
    ~Farm() { serving.clear(); }
};

void runTests(benchmark::State &state, int count)
{
    Farm farm(count);
    NodeModel model(nullptr, nullptr);
    model.nodeTestSetup().extraRoots = { farm.ca.certificate() };
    // Made once per process, long before any region is chosen in the app
    // (the API client's TLS has loaded the system's roots by then).
    model.nodeTestSslConfiguration();
    model.nodeTlsWorkers();
    qint64 longestStall = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        int pending = int(farm.nodes.size());
        int passed = 0;
        QEventLoop loop;
        QElapsedTimer clock, tick;
        clock.start();
        tick.start();
        // A 1 ms timer on the UI thread: the longest gap between its ticks
        // is the longest time the window could not have drawn a frame.
        double cpuAtTick = threadCpuMs();
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, tick.restart());
            const double cpu = threadCpuMs();
            longestBusy = std::max(longestBusy, cpu - cpuAtTick);
            cpuAtTick = cpu;
        });
        watch.start();
        for (const NodePtr &node : farm.nodes) {
            [](NodeModel &m, NodePtr n, int &left, int &ok, QEventLoop &l) -> QCoro::Task<> {
                ok += co_await testNode(m, n, {}, {}, true) ? 1 : 0;
                if (--left == 0)
                    l.quit();
            }(model, node, pending, passed, loop);
        }
        if (pending > 0)
            loop.exec();
        longestStall = std::max(longestStall, tick.elapsed());
        longestBusy = std::max(longestBusy, threadCpuMs() - cpuAtTick);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (passed != count) {
            QString why;
            for (const NodePtr &node : farm.nodes)
                if (node->lastTestError) {
                    why = *node->lastTestError;
                    break;
                }
            const QByteArray text = QStringLiteral("%1 of %2 node tests failed: %3")
                                        .arg(count - passed)
                                        .arg(count)
                                        .arg(why)
                                        .toUtf8();
            state.SkipWithError(text.constData());
        }
    }
    state.counters["longest_ui_stall_ms"] = double(longestStall);
    state.counters["longest_ui_busy_ms"] = longestBusy;
}

void BM_OneNode(benchmark::State &state)
{
    runTests(state, 1);
}
void BM_ThreeHundredNodes(benchmark::State &state)
{
    runTests(state, 300);
}
BENCHMARK(BM_OneNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThreeHundredNodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
