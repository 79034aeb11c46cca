#include "connection/node_tls_workers.h"

#include "core/first_of.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

class NodeTlsContext final
{
public:
    explicit NodeTlsContext(SSL_CTX *context)
        : m_context(context)
    { }
    ~NodeTlsContext() { SSL_CTX_free(m_context); }
    NodeTlsContext(const NodeTlsContext &) = delete;
    NodeTlsContext &operator=(const NodeTlsContext &) = delete;
    SSL_CTX *get() const { return m_context; }

private:
    SSL_CTX *m_context;
};

namespace {
// Enough to keep a region's handshakes off one core, few enough to leave
// the machine to the rest of the program.
int laneCount()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

// Called on each worker as it starts: a region's handshakes come in a burst,
// and at the UI thread's own priority they would keep it from a core on a
// busy machine.
void lowerThisThreadsPriority()
{
#ifdef Q_OS_LINUX
    // Per thread on Linux; raising the nice value needs no privilege.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
#endif
}

// Before each TLS call, so a failure's text is its own.
void clearErrors()
{
    ERR_clear_error();
    errno = 0;
}

// Opens (and closes) a descriptor numbered near the top of what the process
// may open, up to 1023, which sizes the table for every lower number.
void growDescriptorTable()
{
#ifdef Q_OS_LINUX
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t top = std::min<rlim_t>(limit.rlim_cur, 1024);
    if (top < 2)
        return;
    const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (base < 0)
        return;
    const int high = ::fcntl(base, F_DUPFD_CLOEXEC, int(top - 1));
    if (high >= 0)
        ::close(high);
    ::close(base);
#endif
}

std::shared_ptr<NodeTlsContext> makeContext(const QList<QSslCertificate> &extraRoots)
{
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (!context)
        return nullptr;
    const auto shared = std::make_shared<NodeTlsContext>(context);
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A node that closes without a TLS close alert has still ended its reply.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    X509_STORE *store = SSL_CTX_get_cert_store(context);
    // The process's own trusted set when start-up wrote one (it then holds
    // the platform's roots and the built-in one); empty while the platform's
    // are loaded on demand, which the default paths above already are.
    const QList<QSslCertificate> roots
        = QSslConfiguration::defaultConfiguration().caCertificates() + extraRoots;
    for (const QSslCertificate &root : roots) {
        const QByteArray der = root.toDer();
        const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
        if (X509 *cert = d2i_X509(nullptr, &bytes, long(der.size()))) {
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
    }
    return shared;
}

// One exchange, living on its worker's thread.
class NodeTlsExchange final : public QObject
{
public:
    NodeTlsExchange(NodeTlsOrder order, std::shared_ptr<NodeTlsTicket> ticket,
        std::shared_ptr<NodeTlsContext> context, QObject *desk)
        : QObject(desk)
        , m_order(std::move(order))
        , m_ticket(std::move(ticket))
        , m_context(std::move(context))
        , m_fd(int(m_order.descriptor))
    { }
    ~NodeTlsExchange() override { release(); }

    void begin()
    {
        if (!m_context || !(m_ssl = SSL_new(m_context->get())) || !SSL_set_fd(m_ssl, m_fd)) {
            finish({ NodeTlsOutcome::Failure::Descriptor, {}, {} });
            return;
        }
        // The certificate must be valid for the node's host: a DNS name
        // (also sent as the server name) or an IP literal.
        const QByteArray host = m_order.host.toUtf8();
        X509_VERIFY_PARAM *param = SSL_get0_param(m_ssl);
        // A name the check cannot take fails the test rather than going
        // unchecked.
        bool checked = false;
        if (!QHostAddress(m_order.host).isNull()) {
            checked = X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) == 1;
        } else if (!host.isEmpty() && !host.contains('\0')) {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            checked = SSL_set1_host(m_ssl, host.constData()) == 1
                && SSL_set_tlsext_host_name(m_ssl, host.constData()) == 1;
        }
        if (!checked) {
            finish({ NodeTlsOutcome::Failure::Socket, QStringLiteral("Invalid node host: ") + m_order.host,
                {} });
            return;
        }
        SSL_set_connect_state(m_ssl);
        m_readable = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        m_writable = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Write, this);
        m_readable->setEnabled(false);
        m_writable->setEnabled(false);
        connect(m_readable, &QSocketNotifier::activated, this, &NodeTlsExchange::step);
        connect(m_writable, &QSocketNotifier::activated, this, &NodeTlsExchange::step);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            finish({ NodeTlsOutcome::Failure::TimedOut, {}, {} });
        });
        m_deadline.start(m_order.timeLeft);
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
        if (!m_handshaken) {
            clearErrors();
            const int result = SSL_do_handshake(m_ssl);
            if (result != 1) {
                waitOrFail(result);
                return;
            }
            m_handshaken = true;
        }
        while (m_sent < m_order.request.size()) {
            clearErrors();
            const int result = SSL_write(
                m_ssl, m_order.request.constData() + m_sent, int(m_order.request.size() - m_sent));
            if (result <= 0) {
                waitOrFail(result);
                return;
            }
            m_sent += result;
        }
        for (;;) {
            char buffer[16 * 1024];
            clearErrors();
            const int result = SSL_read(m_ssl, buffer, int(sizeof buffer));
            if (result > 0) {
                m_reply.append(buffer, result);
                if (m_reply.size() > m_order.maxReplyBytes) {
                    finish({ NodeTlsOutcome::Failure::TooLarge, {}, {} });
                    return;
                }
                continue;
            }
            // The node closing the connection ends the reply.
            if (SSL_get_error(m_ssl, result) == SSL_ERROR_ZERO_RETURN) {
                finish({ NodeTlsOutcome::Failure::None, {}, m_reply });
                return;
            }
            waitOrFail(result);
            return;
        }
    }

    // Waits for the socket when TLS asks for it; any other outcome fails.
    void waitOrFail(int result)
    {
        const int error = SSL_get_error(m_ssl, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            m_readable->setEnabled(error == SSL_ERROR_WANT_READ);
            m_writable->setEnabled(error == SSL_ERROR_WANT_WRITE);
            return;
        }
        finish({ NodeTlsOutcome::Failure::Socket, failureText(error), {} });
    }

    QString failureText(int error) const
    {
        if (!m_handshaken) {
            const long verified = SSL_get_verify_result(m_ssl);
            if (verified != X509_V_OK)
                return QStringLiteral("The certificate is not valid for the node: ")
                    + QString::fromLatin1(X509_verify_cert_error_string(verified));
        }
        if (error == SSL_ERROR_SYSCALL && errno != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        if (const unsigned long code = ERR_peek_last_error()) {
            char text[256] = {};
            ERR_error_string_n(code, text, sizeof text);
            return QStringLiteral("TLS failed: ") + QString::fromLatin1(text);
        }
        return m_handshaken ? QStringLiteral("The connection to the node broke")
                            : QStringLiteral("The TLS handshake with the node failed");
    }

    void release()
    {
        if (m_readable)
            m_readable->setEnabled(false);
        if (m_writable)
            m_writable->setEnabled(false);
        if (m_ssl) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    void finish(NodeTlsOutcome outcome)
    {
        if (m_done)
            return;
        m_done = true;
        m_deadline.stop();
        release();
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
    std::shared_ptr<NodeTlsContext> m_context;
    int m_fd = -1;
    SSL *m_ssl = nullptr;
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QTimer m_deadline;
    QByteArray m_reply;
    qsizetype m_sent = 0;
    bool m_handshaken = false;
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
        lane.thread->start(QThread::LowPriority);
        QMetaObject::invokeMethod(
            lane.desk, [] { lowerThisThreadsPriority(); }, Qt::QueuedConnection);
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
        [this, desk, order = std::move(order), ticket]() mutable {
            std::shared_ptr<NodeTlsContext> context = contextFor(order.extraRoots);
            (new NodeTlsExchange(std::move(order), ticket, std::move(context), desk))->begin();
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

void NodeTlsWorkers::reserveDescriptors(QObject *context, std::function<void()> done)
{
    QMetaObject::invokeMethod(
        m_lanes.front().desk,
        [this, guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
            growDescriptorTable();
            m_descriptorsReserved = true;
            if (guard)
                QMetaObject::invokeMethod(guard.data(), std::move(done), Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

std::shared_ptr<NodeTlsContext> NodeTlsWorkers::contextFor(const QList<QSslCertificate> &extraRoots)
{
    const std::lock_guard<std::mutex> lock(m_contextLock);
    if (!m_context || m_contextRoots != extraRoots) {
        m_context = makeContext(extraRoots);
        m_contextRoots = extraRoots;
    }
    return m_context;
}
