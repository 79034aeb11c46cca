// Node tests at once against loopback TLS nodes served from another thread:
// the whole run against one node alone, and the longest stall of the event
// loop while the tests run.
#include "connection/node_model.h"
#include "connection/node_test.h"
#include "tests/fake_service/node_tls_servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {
struct Farm
{
    QThread thread;
    NodeTlsServers *servers = nullptr;
    QList<NodePtr> nodes;
    QSslCertificate ca;
    QObject *context = new QObject; // lives on the farm's thread

    explicit Farm(int count)
    {
        thread.start();
        context->moveToThread(&thread);
        QMetaObject::invokeMethod(
            context,
            [this, count] {
                servers = new NodeTlsServers;
                ca = servers->ca().certificate();
                for (int i = 0; i < count; ++i) {
                    NodeScript script;
                    script.host = QStringLiteral("bench-%1.nodes.test").arg(i);
                    script.replyDelayMs = (i % 10) * 5;
                    nodes << Node::sharedFromJson(NodeTlsServers::nodeJson(*servers->add(script)));
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~Farm()
    {
        QObject anchor;
        anchor.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &anchor, [this] { delete servers; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

void runTests(benchmark::State &state, int count)
{
    Farm farm(count);
    NodeModel model(nullptr, nullptr);
    model.nodeTestSetup().extraRoots = { farm.ca };
    qint64 longestStall = 0;
    for (auto _ : state) {
        int pending = int(farm.nodes.size());
        int passed = 0;
        QEventLoop loop;
        QElapsedTimer clock, tick;
        clock.start();
        tick.start();
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(
            &watch, &QTimer::timeout, [&] { longestStall = std::max(longestStall, tick.restart()); });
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
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (passed != count)
            state.SkipWithError("a node test failed");
    }
    state.counters["longest_stall_ms"] = double(longestStall);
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
