#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QThread;
struct FirstOf;

// One node test's TLS part: over a connected descriptor, the handshake with
// `host` as the name the certificate must be valid for, the request, and the
// reply read until the node closes.
struct NodeTlsOrder
{
    qintptr descriptor = -1;
    QSslConfiguration tls;
    QString host;
    QByteArray request;
    std::chrono::milliseconds timeLeft { 0 };
    qsizetype maxReplyBytes = 0;
};

struct NodeTlsOutcome
{
    enum class Failure { None, Descriptor, TimedOut, TooLarge, Socket };
    Failure failure = Failure::None;
    QString socketError; // the socket's own text, for Failure::Socket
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

// A few threads with event loops of their own, on which node tests make
// their TLS connections: a region's nodes start their handshakes together,
// and building each socket's TLS context and running its handshake on the
// UI thread would hold the window still for the whole burst.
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

private:
    struct Lane
    {
        QThread *thread = nullptr;
        QObject *desk = nullptr; // lives on the thread; owns its exchanges
    };
    std::vector<Lane> m_lanes;
    size_t m_next = 0;
};
