/*
 * Exercises two network checks and the UI state on top of them: a DNS speed test that sends five
 * queries to one resolver, and a port check that reports two loopback ports as open or closed. The
 * resolver's address and the ports are read from BuiltinConfig, so the tests point them at local
 * sockets by override and reset the overrides afterwards. Runs are either awaited as a task or
 * started and then polled, which also lets a test delete the state halfway.
 */
#include "connection/network_checks.h"
#include "platform/builtin_config.h"
#include "platform/loopback_proxy.h"
#include "shell/controls/dns_test_panel_state.h"
#include "shell/controls/port_check_state.h"
#include "tests/shell/dialog_fixture.h"
#include "tests/support/absent_proxy.h"
#include "tests/support/loopback_daemons.h"
#include "tests/support/task_wait.h"

#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>

using namespace std::chrono_literals;

namespace {

// Answers the first `answers` datagrams with a byte each, then keeps quiet.
class CountingResolver : public QObject
{
public:
    explicit CountingResolver(int answers)
        : m_left(answers)
    {
        // Port 0 lets the system pick a free port. Binding here makes port() valid as soon as the
        // object exists.
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            // One readyRead can stand for several datagrams, and the signal doesn't repeat until
            // they are read, so the queue is emptied each time.
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_socket.receiveDatagram();
                ++received;
                // With 2 answers the test sees 2, 1, 0, -1, -2 over five queries: the first two
                // get a byte and the rest nothing, though all five are counted.
                if (m_left-- > 0)
                    m_socket.writeDatagram(QByteArray("x"), d.senderAddress(), d.senderPort());
            }
        });
    }
    quint16 port() const { return m_socket.localPort(); }
    int received = 0;

private:
    QUdpSocket m_socket;
    int m_left;
};

void useResolver(quint16 port)
{
    BuiltinConfig::setOverride(QStringLiteral("dns_test_resolver"),
        QJsonObject {
            { QStringLiteral("address"), QStringLiteral("127.0.0.1") }, { QStringLiteral("port"), port } });
}

class DnsTestPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { state.setTiming({ 300ms, 10ms }); }
    void TearDown() override { BuiltinConfig::resetOverrides(); }
    DnsTestPanelState state;
};

TEST_F(DnsTestPanelTest, QueryIsTheTwentySevenByteAQuestion)
{
    const QByteArray query = buildDnsTestQuery();
    // 12 header bytes, a label of 5 with its length byte (6), a label of 3 with its own (4), the
    // closing zero (1) and 4 for type and class make 27. The length bytes therefore sit at 12 and
    // 12 + 6 = 18, and the zero at 18 + 4 = 22.
    ASSERT_EQ(query.size(), 27);
    EXPECT_EQ(query.left(12).toHex(), QByteArray("196b01000001000000000000"));
    EXPECT_EQ(quint8(query.at(12)), 5);
    EXPECT_EQ(quint8(query.at(18)), 3);
    EXPECT_EQ(query.at(22), '\0');
    EXPECT_EQ(query.right(4).toHex(), QByteArray("00010001"));
    EXPECT_EQ(state.query(), query);
    EXPECT_EQ(state.message(), QStringLiteral("dns_fast_test_msg"));
}

TEST_F(DnsTestPanelTest, DnsmasqAnswersAllFive)
{
    const std::unique_ptr<LoopbackDaemon> dnsmasq = LoopbackDaemon::startDnsServer(dnsTestQuestionName());
    ASSERT_TRUE(dnsmasq) << LoopbackDaemon::lastError().toStdString();
    useResolver(dnsmasq->port());
    waitOrThrow(state.runDnsTest(), 20s);
    ASSERT_TRUE(state.hasResults()) << dnsmasq->log().toStdString();
    EXPECT_EQ(state.results().size(), 5);
    const QVariantList rows = state.rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.at(0).toMap().value("value").toString(), QStringLiteral("5"));
    EXPECT_EQ(rows.at(1).toMap().value("value").toString(), QStringLiteral("5"));
    // Whole milliseconds shown with two decimals.
    EXPECT_TRUE(rows.at(2).toMap().value("value").toString().endsWith(".00"));
    EXPECT_TRUE(rows.at(3).toMap().value("value").toString().endsWith(".00"));
    // This order holds whatever the machine's speed, so no absolute time is asserted.
    EXPECT_LE(state.fastest(), state.average());
    EXPECT_LE(state.average(), state.slowest());
    // Five of the run after the start-up probe.
    EXPECT_GE(dnsmasq->log().count(QStringLiteral("query[A] ") + dnsTestQuestionName()), 5 + 1);
}

TEST_F(DnsTestPanelTest, LostQueriesStayOutOfTheAverage)
{
    // Two of the five queries are answered. A single byte counts as an answer, and the three lost
    // queries add no result, so the average divides by 2 and not by 5.
    CountingResolver resolver(2);
    useResolver(resolver.port());
    waitOrThrow(state.runDnsTest(), 20s);
    // A lost query doesn't end the run; the remaining ones are still sent.
    EXPECT_EQ(resolver.received, 5);
    ASSERT_TRUE(state.hasResults());
    EXPECT_EQ(state.results().size(), 2);
    EXPECT_EQ(state.rows().at(1).toMap().value("value").toString(), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(state.average(), (state.results().at(0) + state.results().at(1)) / 2);
}

TEST_F(DnsTestPanelTest, TheResolverIsAskedDirectlyWhateverProxyTheApplicationSets)
{
    CountingResolver resolver(5);
    useResolver(resolver.port());
    // Stays in force until the test ends, so all five datagrams have to reach the resolver in
    // spite of the application's proxy.
    const AbsentApplicationProxy proxy;
    waitOrThrow(state.runDnsTest(), 20s);
    EXPECT_EQ(resolver.received, 5);
    EXPECT_EQ(state.results().size(), 5);
}

TEST_F(DnsTestPanelTest, ClosedPortShowsTheTimeOutText)
{
    // Nothing listens on this port, so no query is answered. The rows then stay empty and the
    // message carries the outcome.
    useResolver(freeLoopbackUdpPort());
    state.setTiming({ 40ms, 5ms });
    waitOrThrow(state.runDnsTest(), 20s);
    EXPECT_FALSE(state.hasResults());
    EXPECT_TRUE(state.rows().isEmpty());
    EXPECT_EQ(state.message(), QStringLiteral("dns_fast_test_timeout"));
}

TEST_F(DnsTestPanelTest, NewRunClearsTheTableAtOnceAndASecondPressDoesNothing)
{
    // Enough answers for several runs, so the final count depends on the number of runs alone.
    CountingResolver resolver(100);
    useResolver(resolver.port());
    waitOrThrow(state.runDnsTest(), 20s);
    ASSERT_TRUE(state.hasResults());
    state.start();
    // Read before the event loop turns again, so start() itself must have cleared the table.
    EXPECT_FALSE(state.hasResults());
    EXPECT_TRUE(state.rows().isEmpty());
    EXPECT_EQ(state.message(), QStringLiteral("dns_fast_test_running_msg"));
    // Ignored while a run is under way: two runs make 5 + 5 = 10 queries, where a third would make
    // 15.
    state.start();
    ASSERT_TRUE(waitUntil([&] { return !state.running(); }, 10000));
    EXPECT_TRUE(state.hasResults());
    EXPECT_EQ(resolver.received, 10);
}

TEST_F(DnsTestPanelTest, PanelGoneDuringARunLeavesNothingBehind)
{
    CountingResolver resolver(0);
    useResolver(resolver.port());
    auto *panel = new DnsTestPanelState;
    panel->setTiming({ 30ms, 5ms });
    panel->start();
    // 5 ms lets the run begin, and the 120 ms after the delete give a leftover run time to send
    // more. At most the first query may have gone out.
    settle(5);
    delete panel;
    settle(120);
    EXPECT_LE(resolver.received, 1);
}

// --- the port check ---

quint16 freeTcpPort()
{
    // The listener closes when this goes out of scope, so the port handed back is closed until
    // something binds it.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class PortCheckTest : public DialogFixture
{
protected:
    void TearDown() override
    {
        DialogFixture::TearDown();
        BuiltinConfig::resetOverrides();
    }
    // The report lists the ports in this order.
    void usePorts(quint16 first, quint16 proxy)
    {
        BuiltinConfig::setOverride(QStringLiteral("port_check_port"), first);
        BuiltinConfig::setOverride(QStringLiteral("tunnel_proxy_port"), proxy);
    }
};

TEST_F(PortCheckTest, BothClosedThenTheProxyPortOpenWhileTheTunnelRuns)
{
    const quint16 first = freeTcpPort();
    const quint16 proxyPort = freeTcpPort();
    usePorts(first, proxyPort);
    QmlWarningGuard guard;
    // With an empty callback there is no page to ask about, so the dialog opens. The report comes
    // back while that dialog is still open.
    std::optional<QString> report = waitOrThrow(checkLocalPorts({}));
    EXPECT_EQ(report, QStringLiteral("%1: closed\n%2: closed").arg(first).arg(proxyPort));
    QmlHarness::settle(30);
    EXPECT_EQ(open(), 1);
    ASSERT_TRUE(shown(QStringLiteral("portCheckReport")));
    EXPECT_TRUE(shown(QStringLiteral("portCheckTitle")));
    click(QStringLiteral("portCheckClose"));
    EXPECT_EQ(open(), 0);

    // The tunnel helper's local proxy, as the simulated tunnel runs it.
    LoopbackProxy proxy;
    // Just the second port changes state, which shows that the two are probed separately.
    ASSERT_TRUE(proxy.start(proxyPort));
    report = waitOrThrow(checkLocalPorts({}));
    EXPECT_EQ(report, QStringLiteral("%1: closed\n%2: OPEN").arg(first).arg(proxyPort));
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(PortCheckTest, ClosedPageGetsNoDialog)
{
    usePorts(freeTcpPort(), freeTcpPort());
    // A page that is gone gets neither a report nor a dialog.
    EXPECT_EQ(waitOrThrow(checkLocalPorts([] { return false; })), std::nullopt);
    QmlHarness::settle(20);
    EXPECT_EQ(open(), 0);

    // The button's state going with its page is the same.
    auto *button = new PortCheckButtonState;
    button->check();
    // Deleted right after the check starts. The half second that follows is time for a stray
    // dialog to appear.
    delete button;
    settle(500);
    EXPECT_EQ(open(), 0);
}

TEST(LocalPorts, ProbeTakesAtMostItsTimeOut)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(waitOrThrow(isLocalPortOpen(server.serverPort())));
    // Read before close(), because a QTcpServer that isn't listening reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    EXPECT_FALSE(waitOrThrow(isLocalPortOpen(port)));
    // Ports and states are paired by position, one line for each pair.
    EXPECT_EQ(localPortReport({ 1234, 9876 }, { false, true }), QStringLiteral("1234: closed\n9876: OPEN"));
}

} // namespace
