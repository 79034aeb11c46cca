#include "tests/connection/vpn_fixture.h"

#include "tests/fake_service/internet_test_host.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString testConfig(const QStringList &hosts, const QString &failAction)
{
    QJsonObject config {
        { "status", "true" },
        { "domains", QJsonArray::fromStringList(hosts) },
        { "on_fail_action", failAction },
    };
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

class InternetVerificationTest : public VpnFixture
{
protected:
    void SetUp() override
    {
        VpnFixture::SetUp();
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(second.start());
        host->setPollsUntilUp(0);
    }

    // Split routing in helper mode: the probes must go through the proxy.
    void useSplitRouting() { settings.insert("globalMode", false); }

    InternetTestHost first;
    InternetTestHost second;
};

} // namespace

TEST_F(InternetVerificationTest, firstAnswerThroughTheProxyVerifiesAndIsPreferredNextTime)
{
    useSplitRouting();
    // Room for a loaded machine: the first host must answer before the
    // stagger starts the second one, and the preferred one within its grace.
    VpnModel::Timing timing = vpn->timing();
    timing.probeStagger = std::chrono::milliseconds(1000);
    timing.preferredHostGrace = std::chrono::milliseconds(1000);
    vpn->setTiming(timing);
    first.setDelayMs(60);
    first.setStatus(404); // any HTTP answer proves the internet is there
    InternetTestConfig::applyText(testConfig({ first.url(), second.url() }, "disconnect"));

    EXPECT_EQ(run(vpn->connect()), QStringLiteral("0"));
    EXPECT_EQ(host->onParams().value("useProxy"), "1");
    ASSERT_TRUE(waitUntil([&] { return vpn->internetStatus() == 1; }));
    EXPECT_TRUE(vpn->isConnectedState());
    const QString target = QStringLiteral("127.0.0.1:%1").arg(first.port());
    EXPECT_EQ(host->proxy().relayedTargets().value(0), target)
        << "the probe must travel through the tunnel proxy";
    EXPECT_EQ(first.requestLines().value(0), "GET /generate_204 HTTP/1.1") << "the test host is the full URL";
    ASSERT_TRUE(waitUntil([&] { return vpn->runningVerifications() == 0; }, 10000));

    const QVariantMap best = vpn->bestTestHosts().value(vpn->hiveKey());
    EXPECT_EQ(best.value("host"), first.url());
    EXPECT_GE(best.value("duration").toLongLong(), 60);
    EXPECT_LT(best.value("duration").toLongLong(), timing.probeStagger.count())
        << "the duration is the first host's own answer time";
    EXPECT_EQ(second.hits(), 0) << "no further host is tried once one answered";

    // The next verification asks the preferred host first.
    run(vpn->verifyInternet(true));
    EXPECT_EQ(first.hits(), 2);
    EXPECT_EQ(second.hits(), 0);
    EXPECT_EQ(vpn->internetStatus(), 1);
    EXPECT_TRUE(host->isUp());
}

TEST_F(InternetVerificationTest, globalTunnelModeProbesDirectly)
{
    InternetTestConfig::applyText(testConfig({ first.url() }, ""));
    run(vpn->connect());
    ASSERT_TRUE(waitUntil([&] { return vpn->internetStatus() == 1; }));
    EXPECT_FALSE(host->onParams().contains("useProxy"));
    EXPECT_EQ(first.hits(), 1);
    EXPECT_TRUE(host->proxy().relayedTargets().isEmpty());
}

// A verification that waits (between probes, for the preferred host, for
// its probes) ends as soon as its model is destroyed, without another turn
// of the event loop: a frame left suspended would never be resumed.
enum class WaitsFor { Stagger, PreferredHost, Probes };

class VerificationEndsWithItsModel : public InternetVerificationTest,
                                     public ::testing::WithParamInterface<WaitsFor>
{
};

TEST_P(VerificationEndsWithItsModel, atOnce)
{
    const WaitsFor waits = GetParam();
    VpnModel::Timing timing = vpn->timing();
    timing.probeStagger = std::chrono::milliseconds(waits == WaitsFor::Stagger ? 60000 : 1);
    timing.preferredHostGrace = std::chrono::milliseconds(60000);
    vpn->setTiming(timing);
    InternetTestConfig::applyText(testConfig({ first.url(), second.url() }, ""));
    if (waits != WaitsFor::PreferredHost)
        first.setSilent(true);
    // Else the first host is the one to become preferred.
    if (waits != WaitsFor::Stagger)
        second.setSilent(true);
    run(vpn->connect());
    if (waits == WaitsFor::PreferredHost) {
        ASSERT_TRUE(
            waitUntil([&] { return vpn->internetStatus() == 1 && vpn->runningVerifications() == 0; }));
        ASSERT_FALSE(vpn->bestTestHosts().isEmpty());
        first.setSilent(true);
    }

    const int before = first.hits();
    QCoro::Task<> verification = vpn->verifyInternet(true);
    ASSERT_TRUE(waitUntil([&] { return first.hits() > before; }));
    settle(20);
    ASSERT_FALSE(verification.isReady());
    vpn.reset();
    EXPECT_TRUE(verification.isReady());
    // The unanswered requests run out before the hosts go.
    settle(600);
}

INSTANTIATE_TEST_SUITE_P(Waits, VerificationEndsWithItsModel,
    ::testing::Values(WaitsFor::Stagger, WaitsFor::PreferredHost, WaitsFor::Probes),
    [](const ::testing::TestParamInfo<WaitsFor> &info) -> std::string {
        switch (info.param) {
        case WaitsFor::Stagger:
            return "BetweenProbes";
        case WaitsFor::PreferredHost:
            return "ForThePreferredHost";
        case WaitsFor::Probes:
            return "ForItsProbes";
        }
        return "Unknown";
    });

TEST_F(InternetVerificationTest, noAnswerMarksTheInternetDownOrDisconnects)
{
    struct Case
    {
        const char *name;
        std::function<void(InternetTestHost &)> breakHost;
        QString failAction;
        bool stillUp;
    };
    const Case cases[] = {
        { "refused, stay up", [](auto &h) { h.stop(); }, "notify", true },
        { "times out, stay up", [](auto &h) { h.setSilent(true); }, "", true },
        { "refused, disconnect", [](auto &h) { h.stop(); }, "disconnect", false },
        { "times out, disconnect", [](auto &h) { h.setSilent(true); }, "disconnect", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InternetTestHost a;
        InternetTestHost b;
        ASSERT_TRUE(a.start());
        ASSERT_TRUE(b.start());
        c.breakHost(a);
        c.breakHost(b);
        InternetTestConfig::applyText(testConfig({ a.url(), b.url() }, c.failAction));
        useSplitRouting();
        host->clearCalls();
        const int before = notifications;
        EXPECT_EQ(run(vpn->connect()), QStringLiteral("0"));
        ASSERT_TRUE(waitUntil([&] {
            return vpn->runningVerifications() == 0 && host->isUp() == c.stillUp
                && vpn->connected() == c.stillUp;
        }));
        settle(20);
        EXPECT_EQ(host->isUp(), c.stillUp);
        EXPECT_EQ(vpn->connected(), c.stillUp);
        EXPECT_EQ(vpn->internetStatus(), c.stillUp ? -1 : 0);
        EXPECT_EQ(vpn->isConnectedState(), c.stillUp)
            << "only the disconnect action asks for a verified internet";
        EXPECT_EQ(host->callCount("off"), c.stillUp ? 0 : 1);
        EXPECT_GT(notifications, before);
        EXPECT_TRUE(vpn->bestTestHosts().isEmpty());
        run(vpn->disconnect());
    }
}

// A preferred host that has gone quiet gets its last time plus a grace
// period; then the status turns unverified and the list is walked again.
TEST_F(InternetVerificationTest, silentPreferredHostFallsBackToTheList)
{
    useSplitRouting();
    // The first host must answer before the stagger starts the second one,
    // even on a loaded machine.
    VpnModel::Timing timing = vpn->timing();
    timing.probeStagger = std::chrono::milliseconds(1000);
    vpn->setTiming(timing);
    InternetTestConfig::applyText(testConfig({ first.url(), second.url() }, ""));
    run(vpn->connect());
    ASSERT_TRUE(
        waitUntil([&] { return vpn->internetStatus() == 1 && vpn->runningVerifications() == 0; }, 10000));
    ASSERT_EQ(vpn->bestTestHosts().value(vpn->hiveKey()).value("host"), first.url());

    first.setSilent(true);
    int unverified = 0;
    QObject::connect(
        vpn.get(), &VpnModel::changed, [&] { unverified += vpn->internetStatus() == -1 ? 1 : 0; });
    run(vpn->verifyInternet(true));
    EXPECT_EQ(vpn->internetStatus(), 1);
    EXPECT_EQ(unverified, 1) << "the unverified state is told once, after the notice delay, not at once";
    EXPECT_EQ(second.hits(), 1);
    EXPECT_EQ(first.hits(), 3) << "once as preferred, once in the walk, after the first verification";
    EXPECT_TRUE(host->isUp());
}
