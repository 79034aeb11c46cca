/*
 * Runs testNode against scripted TLS servers and checks what it writes into the node, which error
 * it reports and how many connections the server counts. A test describes a server in a
 * NodeScript, turns it into a node with nodeFor and usually passes that to test, which gathers the
 * return value and the callbacks' output while the log sink fills logged. Deadline, reply cap,
 * trusted roots and connector are read from the model's nodeTestSetup, so a test sets them there
 * before it starts an attempt. A model built inside a test does not have the servers' authority
 * among its roots until the test adds it.
 */
#include "tests/connection/vpn_fixture.h"

#include "connection/node_model.h"
#include "connection/node_test.h"
#include "tests/fake_service/node_tls_servers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>

using namespace std::chrono_literals;
using Fault = NodeScript::Fault;

namespace {
class NodeTlsTest : public VpnFixture
{
protected:
    void SetUp() override
    {
        VpnFixture::SetUp();
        // The country value is static and outlives the model, so it is cleared here and again in
        // TearDown. The country=jp of one test could otherwise turn up in the request of the next.
        NodeModel::loadCountryValues(std::nullopt);
        model = std::make_unique<NodeModel>(nullptr, vpn.get());
        model->nodeTestSetup().extraRoots = { servers.ca().certificate() };
        model->nodeTestSetup().attemptDeadline = 3s;
        // Kind and text are joined, as in "node_error_single:server down", so one string
        // comparison checks both.
        model->setRemoteLogSink([this](const QString &kind, const QJsonObject &event) {
            logged << kind + QLatin1Char(':') + event.value("node_error").toString();
        });
        settle(5);
    }
    void TearDown() override
    {
        // The model holds a plain pointer to vpn, so it goes before the base fixture takes its own
        // parts down.
        model.reset();
        NodeModel::loadCountryValues(std::nullopt);
        VpnFixture::TearDown();
    }

    NodePtr nodeFor(FakeNodeServer *server)
    {
        return Node::sharedFromJson(NodeTlsServers::nodeJson(*server));
    }

    // The two callbacks fill separate lists, so a test can prove that exactly one of them ran: one
    // result and no error on success, the reverse on failure.
    struct Outcome
    {
        bool ok = false;
        QStringList results;
        QStringList errors;
    };
    // Blocks until the attempt has ended, so the callbacks may write to the local out by
    // reference. The trailing true makes it a first attempt, which clears the node's old error and
    // cancels an earlier test of the same node.
    Outcome test(const NodePtr &node)
    {
        Outcome out;
        out.ok = run(testNode(
            *model, node, [&out](NodePtr n) { out.results << n->host.value_or(QString()); },
            [&out](QString e) { out.errors << e; }, true));
        // A callback that fires late still lands in out, because the wait comes before the return.
        settle(5);
        return out;
    }

    NodeTlsServers servers;
    std::unique_ptr<NodeModel> model;
    QStringList logged;
};
} // namespace

TEST_F(NodeTlsTest, CorrectAnswerIsWrittenIntoTheNode)
{
    NodeScript script;
    script.host = "tokyo-1.nodes.test";
    script.delay = 120;
    // The field types are mixed on purpose: the number 17 must arrive as "17" and the string
    // "true" as a bool. In node_tree the string "1.0" and the number 2 both count as versions,
    // while the null of "c" and the non-object "d" are dropped, which leaves two entries. The
    // hostname "b" then selects "2" as the node's own version.
    script.extra = QJsonObject { { "tls_mode", 17 }, { "dns_protocol", "udp" }, { "linkup_limit", 500 },
        { "linkdown_limit", "0" }, { "ip6", "true" }, { "hostname", "b" },
        { "node_tree",
            QJsonObject { { "a", QJsonObject { { "version", "1.0" } } },
                { "b", QJsonObject { { "version", 2 } } },
                { "c", QJsonObject { { "version", QJsonValue() } } }, { "d", "not an object" } } } };
    FakeNodeServer *server = servers.add(script);
    // The spaces and the ampersand show the encoding at work. A raw "&" would end the isp
    // parameter and begin another one.
    vpn->setCachedIpMeta("203.0.113.9", "Big ISP & Co", "big");
    NodeModel::loadCountryValues(QStringLiteral("_jp"));
    const NodePtr node = nodeFor(server);
    node->lastTestError = "old";

    const Outcome out = test(node);
    ASSERT_TRUE(out.ok) << node->lastTestError.value_or("").toStdString();
    EXPECT_EQ(out.results, QStringList { "tokyo-1.nodes.test" });
    EXPECT_TRUE(out.errors.isEmpty());
    EXPECT_EQ(node->tlsMode, "17");
    EXPECT_EQ(node->dnsProtocol, "udp");
    EXPECT_EQ(node->linkupLimit, "500");
    EXPECT_EQ(node->linkdownLimit, "0");
    EXPECT_TRUE(node->ipv6Enable);
    EXPECT_EQ(node->delayMs, 120);
    EXPECT_EQ(node->coreVersions, (QMap<QString, QString> { { "a", "1.0" }, { "b", "2" } }));
    EXPECT_EQ(node->version, "2") << "the version of the reply's own hostname";
    // The total is a measured time, so only its presence and sign can be checked; the delay is
    // scripted and must match exactly.
    EXPECT_TRUE(node->totalMs && *node->totalMs >= 0);
    EXPECT_EQ(node->lastTestError, std::nullopt) << "a new first attempt clears the old error";
    ASSERT_EQ(server->requests().size(), 1);
    // The whole request is compared as one string, so parameter order, escaping, headers and the
    // closing blank line are all fixed by this test.
    EXPECT_EQ(server->requests().first(),
        "GET "
        "/system/"
        "state?t=tokyo-1.nodes.test&ip=203.0.113.9&isp=Big%20ISP%20%26%20Co&isp_keyword=big&country=jp "
        "HTTP/1.1\r\nHost: tokyo-1.nodes.test\r\nConnection: close\r\n\r\n");
}

// Each row gets a server and host of its own and must keep the same failure contract: false, no
// success callback, one error, and that same text in lastTestError and in the log.
TEST_F(NodeTlsTest, EveryScriptedFaultFailsTheTest)
{
    struct Case
    {
        Fault fault;
        const char *expected; // the error text, or "" for any error but "server down"
    };
    // The two hanging rows run until the deadline, so a short one keeps the test quick.
    model->nodeTestSetup().attemptDeadline = 400ms;
    // The cap is 8192 bytes and the HugeBody row sends 9216, so it goes over by 1024.
    model->nodeTestSetup().maxReplyBytes = 8 * 1024;
    const std::vector<Case> cases {
        { Fault::WrongT, "server down" },
        { Fault::NoBlankLine, "server down" },
        { Fault::NonJsonBody, "server down" },
        { Fault::CloseWithoutReply, "server down" },
        { Fault::Hang, "Speed test timed out" },
        { Fault::HangHandshake, "Speed test timed out" },
        { Fault::HugeBody, "Reply too large" },
        { Fault::OtherNameCertificate, "" },
        { Fault::OtherCaCertificate, "" },
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.fault));
        NodeScript script;
        script.host = QStringLiteral("fault-%1.nodes.test").arg(index++);
        script.fault = c.fault;
        script.hugeBytes = 9 * 1024;
        FakeNodeServer *server = servers.add(script);
        const NodePtr node = nodeFor(server);
        // The model and its sink serve all rows, so lines left from the row before would break the
        // exact comparison below.
        logged.clear();
        const Outcome out = test(node);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.results.isEmpty());
        ASSERT_EQ(out.errors.size(), 1);
        EXPECT_EQ(node->lastTestError, out.errors.first());
        if (*c.expected)
            EXPECT_EQ(out.errors.first(), QString::fromLatin1(c.expected));
        else
            EXPECT_NE(out.errors.first(), "server down") << out.errors.first().toStdString();
        EXPECT_EQ(logged, QStringList { "node_error_single:" + out.errors.first() });
        if (*c.expected) {
            EXPECT_EQ(server->connections(), 1) << "no retry with the tunnel down";
        } else {
            // The server only sees a connection whose handshake succeeded.
            EXPECT_EQ(server->connections(), 0);
            EXPECT_TRUE(server->requests().isEmpty()) << "nothing is sent to an unverified node";
        }
    }
}

// A padded body of 4096 bytes under a cap of 8192 is accepted. This shows that the HugeBody row
// above fails because of its size and not because of its content.
TEST_F(NodeTlsTest, BodyAtTheCapIsStillRead)
{
    NodeScript script;
    script.host = "cap.nodes.test";
    script.fault = Fault::HugeBody;
    script.hugeBytes = 4 * 1024;
    model->nodeTestSetup().maxReplyBytes = 8 * 1024;
    const NodePtr node = nodeFor(servers.add(script));
    EXPECT_TRUE(test(node).ok) << node->lastTestError.value_or("").toStdString();
}

TEST_F(NodeTlsTest, HostThatIsNoNameFailsBeforeAnyConnection)
{
    // The host is written into the request line and the Host header. A line break in it would add
    // a header, a space would split the request line, and "x&t=other.test" would add a second t
    // parameter.
    for (const QString host : { QStringLiteral("evil.test\r\nX: y"), QStringLiteral("a b"),
             QStringLiteral(""), QStringLiteral("x&t=other.test"), QStringLiteral("-bad-.test") }) {
        SCOPED_TRACE(host.toStdString());
        NodeScript script;
        script.host = "good.nodes.test";
        FakeNodeServer *server = servers.add(script);
        const NodePtr node = nodeFor(server);
        // Only the node's host is replaced; its address still leads to a working server. Zero
        // connections therefore means that the name was refused before connecting.
        node->host = host;
        const Outcome out = test(node);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(server->connections(), 0);
        ASSERT_EQ(out.errors.size(), 1);
        EXPECT_TRUE(out.errors.first().startsWith("Invalid host"));
    }
    // Address literals pass as well as names. A hyphen inside a label is fine, as in "n-1";
    // "-bad-" fails for having one at its ends.
    EXPECT_TRUE(isValidNodeHost("127.0.0.1"));
    EXPECT_TRUE(isValidNodeHost("::1"));
    EXPECT_TRUE(isValidNodeHost("n-1.example.test"));
}

TEST_F(NodeTlsTest, NewFirstAttemptCancelsOneWaitingForTheHandshake)
{
    NodeScript script;
    script.host = "slow.nodes.test";
    script.fault = Fault::HangHandshake;
    FakeNodeServer *server = servers.add(script);
    // Five seconds is far beyond the 1000 ms allowed below, so an early end can only come from the
    // cancellation and not from the deadline.
    model->nodeTestSetup().attemptDeadline = 5s;
    const NodePtr node = nodeFor(server);
    QStringList errors;
    std::optional<bool> first;
    // The lambda takes parameters and captures nothing, because the lambda object is a temporary
    // that is gone while the coroutine is still suspended. Parameters are kept in the coroutine's
    // frame, though the locals passed by reference must still outlive it.
    spawnGuarded(
        [](NodeModel &m, NodePtr n, QStringList &errs, std::optional<bool> &result) -> QCoro::Task<> {
            result = co_await testNode(
                m, n, {}, [&errs](QString e) { errs << e; }, true);
        }(*model, node, errors, first));
    // The second test may start only when the first has connected, or the cancellation would not
    // be tried during the handshake.
    ASSERT_TRUE(waitUntil([&] { return server->connections() == 1; }));
    QElapsedTimer clock;
    clock.start();
    spawnGuarded(testNode(*model, node, {}, {}, true));
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }, 2000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(*first);
    EXPECT_EQ(errors, QStringList { "Speed test cancelled" });
    node->testId = 0; // ends the second test at once
    // Wakes the second test so that it sees the changed id now, not when its five seconds are
    // over.
    model->cancelNodeTestWaits(node.get());
    settle(20);
}

// The model going while an attempt waits ends the attempt at once, in the
// handshake and while the reply is awaited, without touching the model.
TEST_F(NodeTlsTest, ModelGoingDuringAWaitEndsTheTestAtOnce)
{
    for (const Fault fault : { Fault::HangHandshake, Fault::Hang }) {
        SCOPED_TRACE(int(fault));
        NodeScript script;
        script.host = "gone.nodes.test";
        script.fault = fault;
        FakeNodeServer *server = servers.add(script);
        // Thirty seconds against the 1000 ms wait below: if the test ends in time, the model's
        // destruction ended it.
        model->nodeTestSetup().attemptDeadline = 30s;
        const NodePtr node = nodeFor(server);
        std::optional<bool> result;
        // The coroutine holds the node by value but the model only by reference, so nothing in it
        // may use m after the reset below.
        spawnGuarded([](NodeModel &m, NodePtr n, std::optional<bool> &out) -> QCoro::Task<> {
            out = co_await testNode(m, n, {}, {}, true);
        }(*model, node, result));
        ASSERT_TRUE(waitUntil([&] { return server->connections() == 1; }));
        // Gives the Hang round time to finish its handshake, so that it is waiting for the reply
        // when the model goes.
        settle(50);
        ASSERT_FALSE(result.has_value()) << "still waiting for the node";
        model.reset();
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 1000));
        EXPECT_FALSE(*result);
        // The next round and TearDown need a model again. Its roots start without the test
        // authority, and without adding it the Hang round would fail in the handshake instead of
        // waiting.
        model = std::make_unique<NodeModel>(nullptr, vpn.get());
        model->nodeTestSetup().extraRoots = { servers.ca().certificate() };
    }
}

TEST_F(NodeTlsTest, StatusAddressFailureRetriesOverThePlainAddress)
{
    NodeScript script;
    script.host = "status.nodes.test";
    FakeNodeServer *server = servers.add(script);
    const NodePtr node = nodeFor(server);
    node->statusIp = "127.0.0.2"; // loopback, but nothing listens there
    // This retry needs the tunnel up; the fault rows above run with it down and see no second
    // attempt.
    vpn->setConnected(true);
    const Outcome out = test(node);
    vpn->setConnected(false);
    EXPECT_TRUE(out.ok) << node->lastTestError.value_or("").toStdString();
    // The first attempt went to an address without a listener, so the one connection counted here
    // is the retry's.
    EXPECT_EQ(server->connections(), 1);
}

TEST_F(NodeTlsTest, AddressErrorHandsTheProbeNodeToTheTunnelThenRetries)
{
    NodeScript script;
    script.host = "probe.nodes.test";
    FakeNodeServer *server = servers.add(script);
    int attempts = 0;
    // The first call reports an address error without opening a socket, and later calls go to the
    // real connectTcp. With the old value of attempts tested, call one sees 0 and fails, call two
    // sees 1 and connects.
    model->nodeTestSetup().connector
        = [&attempts](QHostAddress address, quint16 port,
              std::chrono::milliseconds deadline) -> QCoro::Task<TcpConnectResult> {
        if (attempts++ == 0)
            co_return TcpConnectResult { -1, EADDRNOTAVAIL };
        co_return co_await connectTcp(address, port, deadline);
    };
    const NodePtr node = nodeFor(server);
    // A set_hive recorded during the set-up must not pass for the probe.
    host->clearCalls();
    const Outcome out = test(node);
    EXPECT_TRUE(out.ok) << node->lastTestError.value_or("").toStdString();
    EXPECT_EQ(attempts, 2);
    bool probed = false;
    for (const auto &call : host->calls())
        probed |= call.method == "set_hive" && call.args.value("hive").toString() == "probe.nodes.test";
    EXPECT_TRUE(probed);
}

TEST_F(NodeTlsTest, OtherConnectErrorsDoNotRetry)
{
    NodeScript script;
    script.host = "refused.nodes.test";
    FakeNodeServer *server = servers.add(script);
    int attempts = 0;
    // The counterpart of the test above: a refused connection is final, so the connector is called
    // once and no second attempt follows.
    model->nodeTestSetup().connector
        = [&attempts](QHostAddress, quint16, std::chrono::milliseconds) -> QCoro::Task<TcpConnectResult> {
        ++attempts;
        co_return TcpConnectResult { -1, ECONNREFUSED };
    };
    const Outcome out = test(nodeFor(server));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(out.errors, QStringList { "Connection failed" });
}

TEST_F(NodeTlsTest, ConfiguredRootsAreTrustedForNodeTests)
{
    NodeScript script;
    script.host = "configured.nodes.test";
    const NodePtr node = nodeFor(servers.add(script));
    // The override is in place before the model is built, and no extraRoots are set on it, so the
    // configured certificate is the only reason for the handshake to succeed.
    BuiltinConfig::setOverride(
        "node_test_roots", QJsonArray { QString::fromUtf8(servers.ca().certificatePem()) });
    NodeModel configured(nullptr, vpn.get());
    EXPECT_TRUE(run(testNode(configured, node, {}, {}, true)))
        << node->lastTestError.value_or("").toStdString();
    // The empty list serves the second model and also keeps the certificate from later tests,
    // since the override is static.
    BuiltinConfig::setOverride("node_test_roots", QJsonArray());
    NodeModel plain(nullptr, vpn.get());
    EXPECT_FALSE(run(testNode(plain, node, {}, {}, true))) << "the test authority is not trusted by default";
    settle(5);
}

TEST_F(NodeTlsTest, ChangedRootsTakeEffectOnTheNextTest)
{
    NodeScript script;
    script.host = "roots.nodes.test";
    const NodePtr node = nodeFor(servers.add(script));
    EXPECT_TRUE(test(node).ok) << node->lastTestError.value_or("").toStdString();
    // Model and node stay the same through all three runs, so a TLS set-up kept from the first run
    // would show here as a wrong success.
    model->nodeTestSetup().extraRoots.clear();
    EXPECT_FALSE(test(node).ok) << "a test after the roots went must not trust them";
    model->nodeTestSetup().extraRoots = { servers.ca().certificate() };
    EXPECT_TRUE(test(node).ok) << node->lastTestError.value_or("").toStdString();
}

TEST_F(NodeTlsTest, NodeNamedByAnIpLiteralIsCheckedAgainstThatAddress)
{
    struct Case
    {
        const char *host; // the certificate's name and the node's host
        const char *nodeHost; // the host the client tests
        bool ok;
    };
    // The first row matches. The second has a certificate for another address, and the third one
    // for a name, which must not vouch for an address.
    for (const Case &c : { Case { "127.0.0.1", "127.0.0.1", true }, Case { "127.0.0.2", "127.0.0.1", false },
             Case { "ip.nodes.test", "127.0.0.1", false } }) {
        SCOPED_TRACE(std::string(c.host) + " tested as " + c.nodeHost);
        NodeScript script;
        script.host = QString::fromLatin1(c.host);
        script.wrongT = QString::fromLatin1(c.nodeHost);
        if (QLatin1String(c.host) != QLatin1String(c.nodeHost))
            script.fault = Fault::WrongT; // answers with the tested host, so only the certificate can fail
        const NodePtr node = nodeFor(servers.add(script));
        node->host = QString::fromLatin1(c.nodeHost);
        const Outcome out = test(node);
        EXPECT_EQ(out.ok, c.ok) << node->lastTestError.value_or("").toStdString();
        if (!c.ok) {
            ASSERT_EQ(out.errors.size(), 1);
            EXPECT_NE(out.errors.first(), "server down") << "the handshake itself must fail";
        }
    }
}
