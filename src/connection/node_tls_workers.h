#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <functional>

class QObject;
class QThread;
struct FirstOf;

// One node test's TLS part: over a connected descriptor, the handshake with
// `host` as the name the certificate must be valid for, the request, and the
// reply read until the node closes.
struct NodeTlsOrder
{
    qintptr descriptor = -1; // connected and non-blocking; the worker closes it
    QList<QSslCertificate> extraRoots; // trusted besides the system's roots
    QString host;
    QByteArray request;
    std::chrono::milliseconds timeLeft { 0 };
    qsizetype maxReplyBytes = 0;
};

struct NodeTlsOutcome
{
    enum class Failure { None, Descriptor, TimedOut, TooLarge, Socket };
    Failure failure = Failure::None;
    QString socketError; // what the connection or TLS reported, for Failure::Socket
    QByteArray reply;
};

// Shared by the waiting test and the worker running it. The outcome is
// written on the waiter's thread only, which the wake then resumes.
struct NodeTlsTicket
{
    std::atomic<bool> abandoned { false };
    int lane = -1; // the worker that runs it
    std::optional<NodeTlsOutcome> outcome;
    std::weak_ptr<FirstOf> wake;
};

// One client TLS context for every node test with the same extra roots:
// building a context per connection costs more than the handshake itself.
class NodeTlsContext;

// A few threads with event loops of their own, on which node tests make
// their TLS connections: a region's nodes start their handshakes together,
// and running them on the UI thread would hold the window still for the
// whole burst. The threads run below the UI thread's priority, so their
// burst waits for the window rather than the window for them.
class NodeTlsWorkers final
{
public:
    NodeTlsWorkers();
    ~NodeTlsWorkers();
    NodeTlsWorkers(const NodeTlsWorkers &) = delete;
    NodeTlsWorkers &operator=(const NodeTlsWorkers &) = delete;

    // Runs the order on a worker. The outcome lands in the ticket on the
    // application's thread and fires the ticket's wake; an abandoned ticket
    // closes its connection and reports nothing.
    void start(NodeTlsOrder order, const std::shared_ptr<NodeTlsTicket> &ticket);
    void abandon(const std::shared_ptr<NodeTlsTicket> &ticket);

    // Grows the process's descriptor table on a worker, once, to room for a
    // region's connections: growing it while other threads run waits for the
    // kernel (tens of ms on a busy machine), and any thread opening a
    // descriptor meanwhile waits too, so the UI thread opens none of the
    // tests' sockets before then. `done` runs on `context`'s thread.
    void reserveDescriptors(QObject *context, std::function<void()> done);
    bool descriptorsReserved() const { return m_descriptorsReserved; }

    // The shared context for these roots, built on first use; none when
    // TLS could not be set up. Safe from any worker.
    std::shared_ptr<NodeTlsContext> contextFor(const QList<QSslCertificate> &extraRoots);

private:
    struct Lane
    {
        QThread *thread = nullptr;
        QObject *desk = nullptr; // lives on the thread; owns its exchanges
    };
    std::vector<Lane> m_lanes;
    size_t m_next = 0;
    std::atomic<bool> m_descriptorsReserved { false };
    std::mutex m_contextLock;
    QList<QSslCertificate> m_contextRoots;
    std::shared_ptr<NodeTlsContext> m_context;
};
