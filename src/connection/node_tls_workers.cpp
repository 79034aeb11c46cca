#include "connection/node_tls_workers.h"

#include "core/first_of.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

namespace {
// Enough to keep a region's handshakes off one core, few enough to leave
// the machine to the rest of the program.
int laneCount()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

// One exchange, living on its worker's thread.
class NodeTlsExchange final : public QObject
{
public:
    NodeTlsExchange(NodeTlsOrder order, std::shared_ptr<NodeTlsTicket> ticket, QObject *desk)
        : QObject(desk)
        , m_order(std::move(order))
        , m_ticket(std::move(ticket))
    { }

    void begin()
    {
        if (!m_socket.setSocketDescriptor(m_order.descriptor)) {
            ::close(int(m_order.descriptor));
            finish({ NodeTlsOutcome::Failure::Descriptor, {}, {} });
            return;
        }
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            finish({ NodeTlsOutcome::Failure::TimedOut, {}, {} });
        });
        m_deadline.start(m_order.timeLeft);
        connect(&m_socket, &QSslSocket::encrypted, this, &NodeTlsExchange::step);
        connect(&m_socket, &QSslSocket::readyRead, this, &NodeTlsExchange::step);
        connect(&m_socket, &QSslSocket::disconnected, this, &NodeTlsExchange::step);
        connect(&m_socket, &QSslSocket::errorOccurred, this, &NodeTlsExchange::step);
        m_socket.setSslConfiguration(m_order.tls);
        m_socket.setPeerVerifyName(m_order.host);
        m_socket.startClientEncryption();
        step();
    }

    const NodeTlsTicket *ticket() const { return m_ticket.get(); }
    // The waiter has gone: close the connection, report nothing.
    void stop() { finish({}); }

private:
    void step()
    {
        if (m_done)
            return;
        if (m_ticket->abandoned) {
            finish({});
            return;
        }
        if (!m_sent) {
            if (!m_socket.isEncrypted()) {
                if (m_socket.state() != QAbstractSocket::ConnectedState)
                    finish({ NodeTlsOutcome::Failure::Socket, m_socket.errorString(), {} });
                return;
            }
            m_socket.write(m_order.request);
            m_sent = true;
        }
        m_reply += m_socket.readAll();
        if (m_reply.size() > m_order.maxReplyBytes) {
            finish({ NodeTlsOutcome::Failure::TooLarge, {}, {} });
            return;
        }
        if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0) {
            // The node closing the connection ends the reply; any other error fails it.
            if (m_socket.error() != QAbstractSocket::RemoteHostClosedError
                && m_socket.error() != QAbstractSocket::UnknownSocketError)
                finish({ NodeTlsOutcome::Failure::Socket, m_socket.errorString(), {} });
            else
                finish({ NodeTlsOutcome::Failure::None, {}, m_reply });
        }
    }

    void finish(NodeTlsOutcome outcome)
    {
        if (m_done)
            return;
        m_done = true;
        m_deadline.stop();
        m_socket.abort();
        if (!m_ticket->abandoned)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [ticket = m_ticket, outcome = std::move(outcome)]() mutable {
                    ticket->outcome = std::move(outcome);
                    if (const std::shared_ptr<FirstOf> wake = ticket->wake.lock())
                        wake->fire();
                },
                Qt::QueuedConnection);
        deleteLater();
    }

    NodeTlsOrder m_order;
    std::shared_ptr<NodeTlsTicket> m_ticket;
    QSslSocket m_socket;
    QTimer m_deadline;
    QByteArray m_reply;
    bool m_sent = false;
    bool m_done = false;
};
} // namespace

NodeTlsWorkers::NodeTlsWorkers()
{
    for (int i = 0, n = laneCount(); i < n; ++i) {
        Lane lane;
        lane.thread = new QThread;
        lane.thread->setObjectName(QStringLiteral("node tests %1").arg(i + 1));
        lane.desk = new QObject;
        lane.desk->moveToThread(lane.thread);
        lane.thread->start();
        m_lanes.push_back(lane);
    }
}

NodeTlsWorkers::~NodeTlsWorkers()
{
    // Sockets go on the thread they live on, before it stops.
    for (Lane &lane : m_lanes) {
        QObject *desk = lane.desk;
        QMetaObject::invokeMethod(
            desk, [desk] { delete desk; }, Qt::BlockingQueuedConnection);
        lane.thread->quit();
        lane.thread->wait();
        delete lane.thread;
    }
}

void NodeTlsWorkers::start(NodeTlsOrder order, const std::shared_ptr<NodeTlsTicket> &ticket)
{
    ticket->lane = int(m_next++ % m_lanes.size());
    QObject *desk = m_lanes[size_t(ticket->lane)].desk;
    QMetaObject::invokeMethod(
        desk,
        [desk, order = std::move(order), ticket]() mutable {
            (new NodeTlsExchange(std::move(order), ticket, desk))->begin();
        },
        Qt::QueuedConnection);
}

void NodeTlsWorkers::abandon(const std::shared_ptr<NodeTlsTicket> &ticket)
{
    ticket->abandoned = true;
    if (ticket->lane < 0)
        return;
    QObject *desk = m_lanes[size_t(ticket->lane)].desk;
    QMetaObject::invokeMethod(
        desk,
        [desk, ticket] {
            for (QObject *child : desk->children())
                if (auto *exchange = dynamic_cast<NodeTlsExchange *>(child);
                    exchange && exchange->ticket() == ticket.get())
                    exchange->stop();
        },
        Qt::QueuedConnection);
}
