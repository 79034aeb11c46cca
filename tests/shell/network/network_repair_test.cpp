/*
 * Runs NetworkRepair against loopback API hosts and a simulated tunnel, and checks what a repair
 * does to both. A repair switches a running tunnel off, checks the current host up to ten times,
 * falls back to host discovery when that fails, and on success brings back a tunnel that was up
 * before. The tests see this from three sides: the pings each fake host counted, the method calls
 * the tunnel recorded and the titles of the open dialogs. The confirmation flow and the menu route
 * lead into the same repair.
 */
#include "tests/shell/network/bring_up_fixture.h"

#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "platform/analytics_memory_sink.h"
#include "platform/simulated_tunnel_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/network_repair.h"
#include "shell/routes/open_route.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const QVariantMap kNode { { "ip", "127.0.0.1" }, { "port", "8443" }, { "host", "node-a.test" } };

class NetworkRepairTest : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        // The port comes from the tunnel host just created, so this has to follow its
        // construction.
        BuiltinConfig::setOverride(QStringLiteral("tunnel_proxy_port"), int(tunnel->proxyPort()));
        vpn = new VpnModel;
        vpn->setHelperModeForTests(true);
        VpnModel::Timing fast;
        fast.statusPollInterval = 2ms;
        vpn->setTiming(fast);
        VpnModel::RootContext context;
        context.currentUser = [] {
            return VpnModel::RootContext::UserInfo { "tok", std::nullopt, std::nullopt };
        };
        context.selectedNode = [] { return std::optional<QVariantMap>(kNode); };
        vpn->setRootContext(context);
        vpn->registerVpnChannelHandler();
        // The fixture keeps a plain pointer to the registered model and doesn't delete it itself.
        ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
        auto memory = std::make_unique<AnalyticsMemorySink>();
        // Taken before the move, since the analytics service then owns the sink. The pointer is
        // good only while that service keeps it.
        sink = memory.get();
        ServiceRegistry::instance().registerInstance<AnalyticsService>(
            new AnalyticsService(std::move(memory)));
        // Ten checks with 20 ms between them, so a full failed run pauses for 9 * 20 = 180 ms.
        NetworkRepair::timing() = { 10, 20ms };
        useHost(fake.hosts().at(0)->httpBase());
    }
    void TearDown() override
    {
        // Dialogs close first, and the event loop gets 30 ms to run what their closing sets off
        // before the hosts and the tunnel go away.
        closeDialogs();
        QTest::qWait(30);
        NetworkRepair::timing() = {};
        restarted.reset();
        BringUpFixture::TearDown();
        // A channel is addressed by name, so a temporary object is enough to clear the handler.
        MethodChannel(QString::fromLatin1(VpnModel::kChannelName)).setMethodCallHandler({});
        tunnel.reset();
    }

    // Makes one host both the only active one and the current one, so the checks go to it first. A
    // repair can still move on to another fake host through discovery.
    static void useHost(const QString &host)
    {
        activeHosts() = { host };
        setCurrentHost(host);
        setAppContextReady(true);
    }
    // Token, node and routing mode go in before connect(). The recorded calls are then cleared, so
    // an "on" or "off" seen later comes from the repair and not from this setup.
    void bringTunnelUp()
    {
        waitOrThrow(vpn->sendToken());
        waitOrThrow(vpn->applyNode());
        waitOrThrow(vpn->applyRoutingMode());
        waitOrThrow(vpn->connect(), 10s);
        ASSERT_TRUE(vpn->connected());
        tunnel->clearCalls();
    }
    // Quiet drops the failure dialog but not the success one.
    bool repair(bool quiet = false, RepairContext context = RepairContext::root())
    {
        return waitOrThrow(NetworkRepair::repairNetwork(std::move(context), quiet), 60s);
    }
    // The titles of the open message dialogs.
    QStringList dialogTitles()
    {
        // Lets queued opens and closes finish before the dialogs are read.
        settle(20);
        QStringList titles;
        for (QObject *state : dialogs()) {
            if (auto *popup = qobject_cast<PopupDialogState *>(state))
                titles << popup->property("title").toString();
        }
        return titles;
    }
    // Counts pings from the checks and from discovery's probe alike, so a host found by discovery
    // shows both.
    int hostPings(int index) const
    {
        return fake.hosts().at(index)->requestsTo(QStringLiteral("/api/v3/ping")).size();
    }

    std::unique_ptr<SimulatedTunnelHost> tunnel;
    VpnModel *vpn = nullptr;
    AnalyticsMemorySink *sink = nullptr;
    // A host started again on a freed port. It keeps its own request count, apart from those of
    // fake's hosts.
    std::unique_ptr<FakeHost> restarted;
};

TEST_F(NetworkRepairTest, FirstCheckGoodBringsTheTunnelBack)
{
    bringTunnelUp();
    EXPECT_TRUE(repair());
    EXPECT_EQ(hostPings(0), 1);
    EXPECT_EQ(hostPings(1), 0); // no discovery
    const QStringList methods = tunnel->calledMethods();
    // indexOf gives -1 for a missing name, which would pass the order check below, so presence is
    // asserted first.
    ASSERT_TRUE(methods.contains("off"));
    ASSERT_TRUE(methods.contains("repair_network"));
    EXPECT_LT(methods.indexOf("off"), methods.indexOf("repair_network"));
    EXPECT_GT(methods.lastIndexOf("on"), methods.indexOf("repair_network"));
    EXPECT_TRUE(vpn->connected());
    EXPECT_EQ(dialogTitles(), QStringList { "Network repaired" });
}

TEST_F(NetworkRepairTest, RecoversAHostThatComesBackDuringTheChecks)
{
    bringTunnelUp();
    FakeHost *first = fake.hosts().at(0);
    const quint16 port = first->httpPort();
    first->stop();
    // The ten checks spread over at least 180 ms, so a restart at 80 ms comes before they run out.
    QElapsedTimer clock;
    clock.start();
    // The host restarts on its port while the checks run.
    QTimer::singleShot(80, [this, port] { restarted = std::make_unique<FakeHost>(port, 0); });
    EXPECT_TRUE(repair());
    EXPECT_LT(clock.elapsed(), 9 * 20 + 2000);
    ASSERT_TRUE(restarted);
    // The first check that gets an answer ends the checks, so the new host sees one ping and
    // discovery isn't needed.
    EXPECT_EQ(restarted->requestsTo(QStringLiteral("/api/v3/ping")).size(), 1);
    EXPECT_EQ(hostPings(1), 0);
    EXPECT_TRUE(vpn->connected());
}

TEST_F(NetworkRepairTest, TenFailedChecksThenDiscoveryAndItsRecheck)
{
    bringTunnelUp();
    fake.hosts().at(0)->stop();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(repair());
    // Nine pauses between the ten checks.
    EXPECT_GE(clock.elapsed(), 9 * 20);
    // Discovery also switches the current API host to the one it found.
    EXPECT_EQ(currentApiHost(), fake.hosts().at(1)->httpBase());
    // Discovery's probe, then the re-check.
    EXPECT_EQ(hostPings(1), 2);
    EXPECT_TRUE(vpn->connected());
    EXPECT_EQ(dialogTitles(), QStringList { "Network repaired" });
}

// A host that never answers in time must not count as repaired.
TEST_F(NetworkRepairTest, ProbeTimeOutEndsTheChecksAsAFailure)
{
    bringTunnelUp();
    // The hanging host receives the request but doesn't reply. That is a timeout and not a refused
    // connection, so it isn't retried; the second ping comes from discovery, which probes this
    // host too.
    fake.hosts().at(0)->addFault(FakeFault::hang());
    fake.hosts().at(1)->stop();
    EXPECT_FALSE(repair());
    // One check only, then discovery.
    EXPECT_GE(hostPings(0), 2);
    EXPECT_FALSE(vpn->connected());
    // The tunnel was on before, but a failed repair leaves it off.
    EXPECT_FALSE(tunnel->calledMethods().contains("on"));
    EXPECT_EQ(dialogTitles(), QStringList { "Repair failed" });
}

TEST_F(NetworkRepairTest, ErrorReplyFromTheHostStillCountsAsReachable)
{
    bringTunnelUp();
    // A 500 still proves that the host can be reached, which is all the check asks.
    fake.hosts().at(0)->addFault(FakeFault::httpStatus(500, "{}").onPath(QStringLiteral("/api/v3/ping")));
    EXPECT_TRUE(repair());
    EXPECT_EQ(hostPings(1), 0);
    EXPECT_TRUE(vpn->connected());
}

TEST_F(NetworkRepairTest, QuietFailureShowsNoDialogButASuccessDoes)
{
    fake.hosts().at(0)->stop();
    fake.hosts().at(1)->stop();
    EXPECT_FALSE(repair(true));
    EXPECT_EQ(dialogTitles(), QStringList {});

    // The second host's port is free after stop(), so the new host can bind it. useHost() then
    // makes it the first to be checked.
    restarted = std::make_unique<FakeHost>(fake.hosts().at(1)->httpPort(), 0);
    useHost(restarted->httpBase());
    EXPECT_TRUE(repair(true));
    EXPECT_EQ(dialogTitles(), QStringList { "Network repaired" });
}

TEST_F(NetworkRepairTest, ExtensionModeMakesNoNativeRepairCall)
{
    // Set before the tunnel comes up, so the whole run uses this mode. "off" is still sent; the
    // native repair call is what falls away.
    vpn->setHelperModeForTests(false);
    bringTunnelUp();
    EXPECT_TRUE(repair());
    EXPECT_FALSE(tunnel->calledMethods().contains("repair_network"));
    EXPECT_TRUE(tunnel->calledMethods().contains("off"));
}

TEST_F(NetworkRepairTest, TunnelThatWasDownStaysDown)
{
    // Without bringTunnelUp() there is nothing to restore, so neither the token nor "on" is sent.
    EXPECT_TRUE(repair());
    EXPECT_FALSE(vpn->connected());
    EXPECT_FALSE(tunnel->calledMethods().contains("on"));
    EXPECT_FALSE(tunnel->calledMethods().contains("set_token"));
}

TEST_F(NetworkRepairTest, ClosedPageEndsTheRunWithoutADialog)
{
    bringTunnelUp();
    // The callback answers false from the start, as for a page that is gone. The run still takes
    // the tunnel down but doesn't bring it back.
    EXPECT_FALSE(repair(false, RepairContext { [] { return false; } }));
    EXPECT_FALSE(vpn->connected());
    EXPECT_EQ(dialogTitles(), QStringList {});
}

TEST_F(NetworkRepairTest, ConfirmationDialogCloseIconDoesNothing)
{
    QCoro::Task<> flow = NetworkRepair::confirmAndRepair(RepairContext::root());
    settle(30);
    ASSERT_EQ(dialogs().size(), 1);
    auto *state = qobject_cast<PopupDialogState *>(dialogs().at(0));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->property("title").toString(), QStringLiteral("Repair network?"));
    EXPECT_EQ(state->dismissLabel(), QStringLiteral("Repair network"));
    EXPECT_TRUE(state->property("closeButton").toBool());
    state->closeWithoutValue();
    waitOrThrow(std::move(flow));
    // Gives a repair time to show itself if closing the dialog had started one, since the checks
    // below expect nothing to have happened.
    settle(50);
    EXPECT_EQ(hostPings(0), 0);
    EXPECT_TRUE(sink->events.isEmpty());
    EXPECT_FALSE(tunnel->calledMethods().contains("off"));
}

TEST_F(NetworkRepairTest, ConfirmedDialogRepairsAndLogsTheEvent)
{
    QCoro::Task<> flow = NetworkRepair::confirmAndRepair(RepairContext::root());
    settle(30);
    ASSERT_EQ(dialogs().size(), 1);
    qobject_cast<PopupDialogState *>(dialogs().at(0))->dismiss();
    waitOrThrow(std::move(flow));
    // The outcome is polled for, so the test doesn't depend on whether the flow's task waits for
    // the repair to finish.
    ASSERT_TRUE(waitUntil(
        [&] { return hostPings(0) == 1 && dialogTitles() == QStringList { "Network repaired" }; }, 10000));
    ASSERT_EQ(sink->events.size(), 1);
    EXPECT_EQ(sink->events.at(0).name, QStringLiteral("repair_network"));
    EXPECT_TRUE(sink->events.at(0).parameters.isEmpty());
}

// The menu's "repairNetwork" runs the confirmation, then a repair that
// reports its outcome, a failure included.
TEST_F(NetworkRepairTest, TheMenuActionRepairsOnlyAfterConfirmationAndReportsTheOutcome)
{
    struct Row
    {
        const char *name;
        bool confirm;
        bool hostsUp;
        QStringList dialogsAfter; // the titles left open once the run ends
        QStringList events;
    };
    // The order matters. "closed" expects no ping and no "off" since the test began, so it has to
    // run before a row that repairs, and the last row stops both hosts for good.
    const Row rows[] = {
        { "closed", false, true, {}, {} },
        { "repaired", true, true, { "Network repaired" }, { "repair_network" } },
        { "every host down", true, false, { "Repair failed" }, { "repair_network" } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.hostsUp) {
            fake.hosts().at(0)->stop();
            fake.hosts().at(1)->stop();
        }
        sink->events.clear();
        openRoute(QStringLiteral("repair-network"), rootRouteContext());
        settle(30);
        ASSERT_EQ(dialogs().size(), 1);
        auto *confirmation = qobject_cast<PopupDialogState *>(dialogs().at(0));
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->property("title").toString(), QStringLiteral("Repair network?"));
        if (row.confirm)
            confirmation->dismiss();
        else
            confirmation->closeWithoutValue();
        // An empty list means no repair is expected. There is no outcome to poll for then, so a
        // fixed pause takes its place.
        if (row.dialogsAfter.isEmpty()) {
            settle(50);
            EXPECT_EQ(hostPings(0), 0);
            EXPECT_TRUE(dialogs().isEmpty());
            EXPECT_FALSE(tunnel->calledMethods().contains("off"));
        } else {
            EXPECT_TRUE(waitUntil([&] { return dialogTitles() == row.dialogsAfter; }, 20000))
                << dialogTitles().join(", ").toStdString();
        }
        // The failed API calls of a down host log their own errors.
        QStringList names;
        for (const auto &event : sink->events)
            if (!event.name.startsWith(QLatin1String("error_")))
                names << event.name;
        EXPECT_EQ(names, row.events);
        // The next row expects exactly one open dialog, so this row's result has to be gone first.
        closeDialogs();
        settle(20);
    }
}

// The host-failure dialog's repair: its failure is told by the bring-up.
TEST_F(NetworkRepairTest, TheQuietRepairShowsNoDialog)
{
    fake.hosts().at(0)->stop();
    fake.hosts().at(1)->stop();
    EXPECT_FALSE(waitOrThrow(NetworkRepair::repairNetwork(RepairContext::root(), true), 60s));
    EXPECT_EQ(dialogTitles(), QStringList {});
}

// One probe outcome and the class it belongs to. NetworkFailed leads to another check, TimedOut
// ends the checks, and Answered counts as reachable.
struct FailureCase
{
    const char *name;
    QJsonObject probe;
    NetworkRepair::CheckResult result;
};

// Builds the probe result of a failed request. The code appears twice, inside the raw error and
// beside it as error_code.
QJsonObject failure(const char *type, const char *code)
{
    return { { "host", "x" },
        { "error",
            QJsonObject { { "raw", QJsonObject { { "type", type }, { "text", "t" }, { "code", code } } },
                { "error_code", code } } } };
}

class CheckResultOf : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(CheckResultOf, SortsProbeOutcomes)
{
    EXPECT_EQ(NetworkRepair::checkResultOf(GetParam().probe), GetParam().result);
}

// The exception type alone doesn't decide: KORVException is NetworkFailed with 6001 to 6003 but
// TimedOut with 6004. The client's own timeout, 7408, is NetworkFailed and so is retried. An error
// without a "raw" part, such as the 500 reply, is Answered because the host did reply. The case
// names become part of the test names, so they have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CheckResultOf,
    ::testing::Values(FailureCase { "mark", { { "mark", "korv-api" } }, NetworkRepair::Answered },
        FailureCase { "refused", failure("ClientException", "7400"), NetworkRepair::NetworkFailed },
        FailureCase { "clientTimedOut", failure("ClientException", "7408"), NetworkRepair::NetworkFailed },
        FailureCase { "tcpConnect", failure("KORVException", "6001"), NetworkRepair::NetworkFailed },
        FailureCase { "tcpSend", failure("KORVException", "6002"), NetworkRepair::NetworkFailed },
        FailureCase { "tcpSocket", failure("KORVException", "6003"), NetworkRepair::NetworkFailed },
        FailureCase { "requestTimeout", failure("TimeoutException", "9408"), NetworkRepair::TimedOut },
        FailureCase { "tcpTimeout", failure("KORVException", "6004"), NetworkRepair::TimedOut },
        FailureCase { "tls", failure("HandshakeException", "9502"), NetworkRepair::Answered },
        FailureCase { "errorReply",
            { { "host", "x" }, { "error", QJsonObject { { "code", 500 }, { "reason", "x" } } } },
            NetworkRepair::Answered }),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

} // namespace
