/*
 * Asks a node for its state over TLS and writes a matching answer into the shared Node. testNode
 * waits for its turn in NodeModel's start queue, builds the request and hands it to exchange,
 * which gets the TCP connection from the connector and leaves the TLS part to a worker thread;
 * takeAnswer then checks and stores the reply. The node's testId decides which attempt is current:
 * a newer first attempt overwrites it and wakes the older one's waits. The model may go while a
 * coroutine is suspended, so a QPointer is checked after a wait before the model is touched again.
 */
#include "connection/node_test.h"

#include "connection/node_model.h"
#include "connection/node_tls_workers.h"
#include "connection/vpn_model.h"
#include "core/first_of.h"
#include "core/helpers.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <coroutine>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
const QString kCancelled = QStringLiteral("Speed test cancelled");
const QString kServerDown = QStringLiteral("server down");
// Also compared in testNode, together with the system error, to decide on a retry, so it serves as
// a code as well as a message.
const QString kConnectionFailed = QStringLiteral("Connection failed");
const QString kTimedOut = QStringLiteral("Speed test timed out");
// Connections a pass of the event loop opens for node tests.
constexpr int kStartsPerPass = 8;

// Why an attempt failed. osError stays 0 unless the connector reported a failure.
struct AttemptFailure
{
    QString text;
    int osError = 0;
};

// Identifiers grow strictly, so two first attempts in one millisecond still
// cancel each other.
qint64 nextTestId()
{
    static qint64 last = 0;
    // With last at 1000 and the clock still at 1000 this gives 1001; a clock set back also
    // continues from last + 1.
    last = std::max(last + 1, QDateTime::currentMSecsSinceEpoch());
    return last;
}

QString encodedComponent(const QString &value)
{
    // The listed characters stay as they are; a separator does not, so "a&b" becomes "a%26b" and
    // cannot start another parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!~*'()")));
}

std::chrono::milliseconds remainingOf(const QDeadlineTimer &deadline)
{
    // remainingTime() is -1 for a deadline that never expires; the clamp keeps negative times from
    // the callers.
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// Runs the TLS part of an attempt on a node-test worker and waits for its
// outcome, a newer attempt on the same node, the model going (at once: no
// event loop may run after it, and the frame must not stay suspended), or a
// little past the attempt's own deadline. None unless the worker answered.
QCoro::Task<std::optional<NodeTlsOutcome>> runOnWorker(
    QPointer<NodeModel> model, const Node *node, NodeTlsOrder order)
{
    if (!model)
        co_return std::nullopt;
    const auto ticket = std::make_shared<NodeTlsTicket>();
    const std::shared_ptr<FirstOf> wake = FirstOf::until(model.data());
    // The ticket holds the wake only weakly; this coroutine's frame keeps it alive until the wait
    // is over.
    ticket->wake = wake;
    // The extra second lets the worker's own timeout report first: with 9800 ms left, the worker
    // gives up at 9800 and this wait at 10800. It must be read before the order is moved away.
    wake->fireAfter(order.timeLeft + 1s);
    model->addNodeTestWake(node, wake);
    NodeTlsWorkers &workers = model->nodeTlsWorkers();
    workers.start(std::move(order), ticket);
    co_await FirstOf::Awaiter { wake.get() };
    // The workers belong to the model, so once it has gone the reference above dangles too and
    // neither may be used.
    if (!model)
        co_return std::nullopt;
    model->removeNodeTestWake(node, wake);
    // Without an outcome the worker may still be holding the connection; abandoning the ticket
    // makes it close the socket and report nothing.
    if (!ticket->outcome)
        workers.abandon(ticket);
    co_return ticket->outcome;
}

// A retry runs under the id of its first attempt, so it does not cancel itself.
bool cancelled(const Node &node, qint64 id)
{
    return node.testId != id;
}

// One connection to the node: request, reply text or failure.
QCoro::Task<std::optional<AttemptFailure>> exchange(
    NodeModel &model, NodePtr node, qint64 id, QString address, QString request, QString *replyText)
{
    // Copied: the model may go during any wait below.
    const NodeTestSetup setup = model.nodeTestSetup();
    QPointer<NodeModel> guard(&model);
    // One deadline covers both connecting and TLS: if connecting takes 3 of 10 seconds, the worker
    // gets the remaining 7.
    const QDeadlineTimer deadline(setup.attemptDeadline);
    const std::optional<qint64> port = integerOfText(node->port.value_or(QString()));
    // The range is checked before the cast to quint16, which would turn 65536 into 0.
    if (!port || *port < 1 || *port > 65535)
        co_return AttemptFailure { QStringLiteral("Invalid port: ") + node->port.value_or(QString()) };
    // QHostAddress parses literals and resolves no names, so a DNS name or a missing address ends
    // here.
    const QHostAddress peer(address);
    if (peer.isNull())
        co_return AttemptFailure { QStringLiteral("Invalid address: ") + address };

    if (cancelled(*node, id))
        co_return AttemptFailure { kCancelled };
    const TcpConnectResult connected = co_await setup.connector(peer, quint16(*port), remainingOf(deadline));
    if (!connected.ok())
        co_return AttemptFailure { kConnectionFailed, connected.osError };
    // The open descriptor still belongs to this function, so leaving here without closing it would
    // leak it.
    if (!guard || cancelled(*node, id)) {
        ::close(int(connected.descriptor));
        co_return AttemptFailure { kCancelled };
    }

    NodeTlsOrder order;
    // The descriptor goes with the order; the exchange built from it on the worker closes it.
    order.descriptor = connected.descriptor;
    order.extraRoots = setup.extraRoots;
    order.host = node->host.value_or(QString());
    order.request = request.toUtf8();
    order.timeLeft = remainingOf(deadline);
    order.maxReplyBytes = setup.maxReplyBytes;
    const std::optional<NodeTlsOutcome> outcome = co_await runOnWorker(guard, node.get(), std::move(order));
    // Checked before the outcome, because a cancelled wait also returns none and would otherwise
    // be reported as a timeout.
    if (!guard || cancelled(*node, id))
        co_return AttemptFailure { kCancelled };
    if (!outcome)
        co_return AttemptFailure { kTimedOut };
    switch (outcome->failure) {
    case NodeTlsOutcome::Failure::None:
        break;
    case NodeTlsOutcome::Failure::Descriptor:
        co_return AttemptFailure { kConnectionFailed };
    case NodeTlsOutcome::Failure::TimedOut:
        co_return AttemptFailure { kTimedOut };
    case NodeTlsOutcome::Failure::TooLarge:
        co_return AttemptFailure { QStringLiteral("Reply too large") };
    case NodeTlsOutcome::Failure::Socket:
        co_return AttemptFailure { outcome->socketError };
    }
    const QByteArray &reply = outcome->reply;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, when its result becomes a QString. With auto here, hasError()
    // would be asked before anything had been decoded.
    const QString text = decoder.decode(reply);
    if (decoder.hasError())
        co_return AttemptFailure { QStringLiteral("Malformed UTF-8 in the reply") };
    if (cancelled(*node, id))
        co_return AttemptFailure { kCancelled };
    *replyText = text;
    co_return std::nullopt;
}

// Writes a correct answer into the node; false when the answer is not the
// node's own.
bool takeAnswer(Node &node, const QString &replyText, qint64 id)
{
    const QStringList pieces = replyText.split(QStringLiteral("\r\n\r\n"));
    // A reply without a blank line after its headers counts as an empty object, which the check of
    // "t" below then refuses.
    const QString body = pieces.size() < 2 ? QStringLiteral("{}") : pieces.at(1);
    const std::optional<QJsonValue> parsed = tryParseJson(body);
    if (!parsed || !parsed->isObject())
        return false;
    const QJsonObject answer = parsed->toObject();
    // The node must echo the host that was sent as "t". Nothing is written to the node before this
    // check, so a foreign answer leaves it unchanged.
    if (!node.host || jsonText(answer.value(QStringLiteral("t"))) != *node.host
        || answer.value(QStringLiteral("t")).isUndefined())
        return false;
    node.tlsMode = optionalJsonText(answer.value(QStringLiteral("tls_mode")));
    const QJsonValue tree = answer.value(QStringLiteral("node_tree"));
    if (tree.isObject()) {
        QMap<QString, QString> versions;
        const QJsonObject map = tree.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QJsonValue version = it.value().toObject().value(QStringLiteral("version"));
            if (it.value().isObject() && !version.isNull() && !version.isUndefined())
                versions.insert(it.key(), jsonText(version));
        }
        // When no entry carries a version, the node keeps the versions it had.
        if (!versions.isEmpty()) {
            node.coreVersions = versions;
            // The entry named by "hostname" wins. With a: 1.2 and b: 1.3, hostname b gives 1.3 and
            // an unknown hostname gives none; with a: 1.2 alone, an unknown hostname still gives
            // 1.2.
            const QString hostname = jsonText(answer.value(QStringLiteral("hostname")));
            if (versions.contains(hostname))
                node.version = versions.value(hostname);
            else if (versions.size() == 1)
                node.version = versions.first();
            else
                node.version = std::nullopt;
        }
    }
    node.dnsProtocol = optionalJsonText(answer.value(QStringLiteral("dns_protocol")));
    node.linkupLimit = optionalJsonText(answer.value(QStringLiteral("linkup_limit")));
    node.linkdownLimit = optionalJsonText(answer.value(QStringLiteral("linkdown_limit")));
    node.ipv6Enable = jsonText(answer.value(QStringLiteral("ip6"))) == QLatin1String("true");
    node.delayMs = truncatedIntegerOfJson<qint64>(answer.value(QStringLiteral("delay"))).value_or(0);
    // The id doubles as the start time: id 1000 answered at 1250 gives 250 ms. This includes the
    // wait for a turn and, after a retry, the failed first attempt.
    node.totalMs = QDateTime::currentMSecsSinceEpoch() - id;
    return true;
}
} // namespace

bool isValidNodeHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    if (!QHostAddress(host).isNull())
        return true;
    // The name has 1 to 253 characters in labels of 1 to 63, each starting and ending with a
    // letter or digit: "a-1.example" passes, "-a.example" and "a..b" do not.
    static const QRegularExpression dnsName(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-"
                       "9-]{0,61}[A-Za-z0-9])?)*$"));
    return dnsName.match(host).hasMatch();
}

// The host goes in unencoded, so callers check it with isValidNodeHost first. Empty values leave
// their parameter out: host "n1.example" with only country "NL" gives "t=n1.example&country=NL".
QString nodeTestRequest(const QString &host, const QString &ip, const QString &isp, const QString &ispKeyword,
    const QString &country)
{
    QString query = QStringLiteral("t=") + host;
    if (!ip.isEmpty())
        query += QStringLiteral("&ip=") + encodedComponent(ip);
    if (!isp.isEmpty())
        query += QStringLiteral("&isp=") + encodedComponent(isp);
    if (!ispKeyword.isEmpty())
        query += QStringLiteral("&isp_keyword=") + encodedComponent(ispKeyword);
    if (!country.isEmpty())
        query += QStringLiteral("&country=") + encodedComponent(country);
    // "Connection: close" matters: the worker reads until the node closes the connection and takes
    // that as the end of the reply.
    return QStringLiteral("GET /system/state?") + query + QStringLiteral(" HTTP/1.1\r\nHost: ") + host
        + QStringLiteral("\r\nConnection: close\r\n\r\n");
}

// Without a testId this starts a new test; a retry passes the id on. At most one of the two
// callbacks runs, and neither does when the model goes during a wait.
QCoro::Task<bool> testNode(NodeModel &model, NodePtr node, NodeResultCallback onResult,
    NodeErrorCallback onError, bool firstAttempt, std::optional<qint64> testId)
{
    QPointer<NodeModel> guard(&model);
    const qint64 id = testId.value_or(nextTestId());
    if (!testId) {
        // Set before the older waits are woken, so that the attempt they belong to finds itself
        // cancelled.
        node->testId = id;
        node->lastTestError = std::nullopt;
        node->totalMs = std::nullopt;
        node->delayMs = std::nullopt;
        node->mismatchMs = std::nullopt;
        model.cancelNodeTestWaits(node.get());
    }
    // A region's tests start together; each does its own work in its turn,
    // a few per pass of the event loop.
    co_await model.nodeTestStartTurn();
    if (!guard)
        co_return false;
    // Read after the turn has come, since the tunnel may have changed during the wait.
    VpnModel *vpn = model.vpn();
    const bool tunnelUp = vpn && vpn->connected();

    std::optional<AttemptFailure> failure;
    const QString host = node->host.value_or(QString());
    if (!isValidNodeHost(host)) {
        failure = AttemptFailure { QStringLiteral("Invalid host: ") + host };
    } else {
        const QString request
            = nodeTestRequest(host, vpn ? vpn->currentIp() : QString(), vpn ? vpn->currentIsp() : QString(),
                vpn ? vpn->currentIspKeyword() : QString(), NodeModel::detectedCountry());
        // Only a first attempt with the tunnel up uses statusIp; the retry goes to ip.
        const QString address = (tunnelUp && firstAttempt ? node->statusIp : node->ip).value_or(QString());
        QString replyText;
        failure = co_await exchange(model, node, id, address, request, &replyText);
        if (!guard)
            co_return false;
        if (!failure) {
            if (takeAnswer(*node, replyText, id)) {
                if (onResult)
                    onResult(node);
                co_return true;
            }
            // A wrong answer is final: it goes straight to the error report without a retry.
            failure = AttemptFailure { kServerDown };
        } else if (firstAttempt) {
            // Two cases earn a retry: the system had no local address to connect from, where the
            // node is first applied to the tunnel, or the tunnel is up and ip differs from the
            // statusIp just tried.
            const bool addressError = failure->text == kConnectionFailed && failure->osError == EADDRNOTAVAIL;
            const bool statusDiffers = tunnelUp && node->statusIp != node->ip;
            if (addressError && vpn)
                co_await vpn->applyNode(node->toVariantMap());
            if (!guard)
                co_return false;
            // Passing false limits a test to two attempts. If a newer test has taken over
            // meanwhile, the old id makes exchange end the retry as cancelled.
            if (addressError || statusDiffers)
                co_return co_await testNode(model, node, onResult, onError, false, id);
        }
    }

    node->lastTestError = failure->text;
    if (onError)
        onError(failure->text);
    QJsonObject event = node->toJson();
    event.insert(QStringLiteral("message"), QStringLiteral("Node Failed: ") + node->name.value_or(QString()));
    event.insert(QStringLiteral("node_error"), failure->text);
    model.sendRemoteLog(QStringLiteral("node_error_single"), event);
    co_return false;
}

void NodeModel::cancelNodeTestWaits(const Node *node)
{
    // values() returns a copy, so a woken attempt may remove its entry from m_testWakes without
    // disturbing the loop.
    const auto waits = m_testWakes.values(node);
    for (const auto &weak : waits)
        if (const auto wake = weak.lock())
            wake->fire();
}

NodeTlsWorkers &NodeModel::nodeTlsWorkers()
{
    if (!m_nodeTlsWorkers) {
        m_nodeTlsWorkers = std::make_unique<NodeTlsWorkers>();
        // The reservation runs on a worker and its callback returns as a queued event, which
        // releases the starts that queued up meanwhile.
        m_nodeTlsWorkers->reserveDescriptors(this, [this] { releaseNodeTestStarts(); });
    }
    return *m_nodeTlsWorkers;
}

QCoro::Task<> NodeModel::nodeTestStartTurn()
{
    const bool ready = nodeTlsWorkers().descriptorsReserved();
    // The queue must be empty as well, or a newcomer would overtake those waiting. Of 20 tests
    // started together once the descriptors are reserved, 8 go now, 8 with the next timer and 4
    // with the one after.
    if (ready && m_nodeTestStartQueue.isEmpty() && m_nodeTestStartsThisPass < kStartsPerPass) {
        ++m_nodeTestStartsThisPass;
        // Nothing may be queued, but the posted timer is what resets the count for the next pass.
        releaseNodeTestStarts();
        co_return;
    }
    const std::shared_ptr<FirstOf> wake = FirstOf::until(this);
    m_nodeTestStartQueue << wake;
    releaseNodeTestStarts();
    co_await FirstOf::Awaiter { wake.get() };
}

void NodeModel::releaseNodeTestStarts()
{
    // Until the descriptors are reserved the starts wait; the reservation
    // calls this again.
    if (m_nodeTestStartReleasePosted || !nodeTlsWorkers().descriptorsReserved())
        return;
    m_nodeTestStartReleasePosted = true;
    // The next pass opens the next few.
    QTimer::singleShot(0, this, [this] {
        m_nodeTestStartReleasePosted = false;
        m_nodeTestStartsThisPass = 0;
        while (!m_nodeTestStartQueue.isEmpty() && m_nodeTestStartsThisPass < kStartsPerPass) {
            // An entry whose waiter has gone is dropped without using up one of the pass's starts.
            if (const std::shared_ptr<FirstOf> wake = m_nodeTestStartQueue.takeFirst().lock()) {
                ++m_nodeTestStartsThisPass;
                wake->fire();
            }
        }
        // A pass that started something posts another even with an empty queue, so its count is
        // reset; a pass that started nothing and leaves no queue ends the chain.
        if (!m_nodeTestStartQueue.isEmpty() || m_nodeTestStartsThisPass > 0)
            releaseNodeTestStarts();
    });
}
