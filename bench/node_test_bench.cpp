// Node tests at once against loopback TLS nodes: one node alone against 300
// together, every node of both answering after the same spread of
// latencies' slowest (so "one alone" is the floor the 300 can reach), and
// the longest stall of the event loop while the tests run, split into the UI
// thread's own work, its wait for a core, and the rest. The nodes are served
// from a child process in a session of its own, as nodes on other machines
// take no share of the client's CPU (--nodes-in-process serves them from
// threads of this process instead). BM_IdleLoop is the same watch with
// nothing running: the stall the machine's other load alone causes.
#include "connection/node_model.h"
#include "connection/node_test.h"
#include "connection/node_tls_workers.h"
#include "tests/fake_service/node_tls_servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kServingThreads = 4;
// The calling thread's time on a core and time spent waiting for one, so
// far, in ms. The wait is the scheduler's own accounting of this thread; its
// run time there lags by up to a tick, so that comes from the thread's CPU
// clock.
struct ThreadTimes
{
    double runMs = 0;
    double waitMs = 0;
};

class SchedStat
{
public:
    SchedStat()
        : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    { }
    ~SchedStat()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ThreadTimes read() const
    {
        char text[96] = {};
        if (m_fd < 0 || ::pread(m_fd, text, sizeof text - 1, 0) <= 0)
            return {};
        unsigned long long run = 0, wait = 0;
        if (std::sscanf(text, "%llu %llu", &run, &wait) != 2)
            return {};
        timespec cpu {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return { double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, double(wait) / 1e6 };
    }

private:
    int m_fd;
};

// A 1 ms timer on the UI thread: the longest gap between its ticks is the
// longest time the window could not have drawn a frame. The gap splits into
// the thread's own work, waiting for a core, and the rest (asleep or
// blocked, the timer's own 1 ms among it).
struct StallWatch
{
    SchedStat stat;
    QElapsedTimer tick;
    QElapsedTimer since; // from this iteration's start
    QTimer timer;
    ThreadTimes atTick;
    double longestMs = 0;
    double busyMs = 0; // in the longest gap
    double waitMs = 0; // in the longest gap
    double atMs = 0; // the longest gap's end, from its iteration's start
    double longestBusyMs = 0; // in any gap
    int over16 = 0;

    StallWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { sample(); });
    }
    void start()
    {
        atTick = stat.read();
        tick.start();
        since.start();
        timer.start();
    }
    void sample()
    {
        const double gap = double(tick.nsecsElapsed()) / 1e6;
        tick.restart();
        const ThreadTimes now = stat.read();
        const double busy = now.runMs - atTick.runMs;
        const double wait = now.waitMs - atTick.waitMs;
        atTick = now;
        longestBusyMs = std::max(longestBusyMs, busy);
        if (gap > 16)
            ++over16;
        if (gap > longestMs) {
            longestMs = gap;
            busyMs = busy;
            waitMs = wait;
            atMs = double(since.nsecsElapsed()) / 1e6;
        }
    }
    void stop()
    {
        sample();
        timer.stop();
    }
    void report(benchmark::State &state) const
    {
        state.counters["longest_ui_stall_ms"] = longestMs;
        state.counters["stall_ui_busy_ms"] = busyMs;
        state.counters["stall_core_wait_ms"] = waitMs;
        state.counters["stall_at_ms"] = atMs;
        state.counters["longest_ui_busy_ms"] = longestBusyMs;
        state.counters["gaps_over_16ms"] = over16;
    }
};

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
    QList<QJsonObject> nodes;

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
                    nodes << NodeTlsServers::nodeJson(*node);
                },
                Qt::BlockingQueuedConnection);
        }
    }
    ~Farm() { serving.clear(); }
};

// Serves the nodes from this process for the client in its parent: the
// authority's certificate and one node per line on stdout, then serves
// until stdin closes.
int serveNodes(int count)
{
    // A session of its own, so the nodes take no share of the client's CPU,
    // as nodes on other machines would not.
    ::setsid();
    Farm farm(count);
    QByteArray out = farm.ca.certificatePem().toBase64() + '\n';
    for (const QJsonObject &node : farm.nodes)
        out += QJsonDocument(node).toJson(QJsonDocument::Compact) + '\n';
    out += "end\n";
    for (qsizetype done = 0; done < out.size();) {
        const ssize_t n = ::write(1, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            return 1;
        done += n;
    }
    char sink[64];
    while (::read(0, sink, sizeof sink) > 0) { }
    return 0;
}

bool g_nodesInProcess = false;

// The nodes the client tests, served from a child process (or, with
// --nodes-in-process, from threads of this one).
struct Nodes
{
    std::unique_ptr<Farm> local;
    std::unique_ptr<QProcess> child;
    QSslCertificate ca;
    QList<NodePtr> nodes;
    QString error;

    explicit Nodes(int count)
    {
        if (g_nodesInProcess) {
            local = std::make_unique<Farm>(count);
            ca = local->ca.certificate();
            for (const QJsonObject &json : local->nodes)
                nodes << Node::sharedFromJson(json);
            return;
        }
        child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--serve-nodes=%1").arg(count) });
        QByteArray lines;
        while (!lines.endsWith("end\n")) {
            if (!child->waitForReadyRead(60000)) {
                error = QStringLiteral("the node server did not start");
                return;
            }
            lines += child->readAllStandardOutput();
        }
        QList<QByteArray> parts = lines.split('\n');
        ca = QSslCertificate(QByteArray::fromBase64(parts.takeFirst()), QSsl::Pem);
        for (const QByteArray &line : parts)
            if (line.startsWith('{'))
                nodes << Node::sharedFromJson(QJsonDocument::fromJson(line).object());
    }
    ~Nodes()
    {
        if (child) {
            child->closeWriteChannel();
            if (!child->waitForFinished(10000))
                child->kill();
        }
    }
};

void runTests(benchmark::State &state, int count)
{
    Nodes farm(count);
    if (!farm.error.isEmpty()) {
        state.SkipWithError(farm.error.toUtf8().constData());
        return;
    }
    NodeModel model(nullptr, nullptr);
    model.nodeTestSetup().extraRoots = { farm.ca };
    // Made once per process, before the first region choice is timed.
    model.nodeTlsWorkers().contextFor(model.nodeTestSetup().extraRoots);
    StallWatch watch;
    for (auto _ : state) {
        int pending = int(farm.nodes.size());
        int passed = 0;
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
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
        watch.stop();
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
    watch.report(state);
}

void BM_OneNode(benchmark::State &state)
{
    runTests(state, 1);
}
void BM_ThreeHundredNodes(benchmark::State &state)
{
    runTests(state, 300);
}
// The same watch with nothing to do for as long as the 300 take: what the
// machine's other load alone costs the loop.
void BM_IdleLoop(benchmark::State &state)
{
    StallWatch watch;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        watch.start();
        loop.exec();
        watch.stop();
        state.SetIterationTime(1.5);
    }
    watch.report(state);
}
BENCHMARK(BM_IdleLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThreeHundredNodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--serve-nodes="))
            return serveNodes(arg.mid(14).toInt());
        if (arg == "--nodes-in-process")
            g_nodesInProcess = true;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
