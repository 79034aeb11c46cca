#include "connection/vpn_model.h"
#include "platform/network_connectivity.h"
#include "shell/pages/home_page_state.h"
#include "tests/fake_service/ip_endpoints.h"
#include "tests/fake_service/stun_responder.h"
#include "tests/shell/network/bring_up_fixture.h"

using namespace std::chrono_literals;

namespace {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

// The home page's connectivity listener: the network coming back starts a
// refresh of the public address while the tunnel is down.
class HomeIpRefresh : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        FakeIpServices::reset();
        // The ISP step asks the API host.
        activeHosts() << fake.hosts().at(0)->httpBase();
        setCurrentHost(fake.hosts().at(0)->httpBase());
        setAppContextReady(true);
        const QJsonObject services = FakeIpServices::configOverride(*fake.hosts().at(0));
        // Each key the fake host supplies replaces the built-in value, so the lookup's requests go
        // to the fake.
        for (auto it = services.begin(); it != services.end(); ++it)
            BuiltinConfig::setOverride(it.key(), it.value());
        ConfigConsts::set(
            QStringLiteral("stun_servers"), QStringLiteral("[\"127.0.0.1:%1\"]").arg(stun.port()));
        vpn = new VpnModel;
        VpnModel::Timing fast;
        // Far below the 50 ms that the negative test waits, so a refresh that was wrongly started
        // would show up there.
        fast.ipRefreshDelay = 10ms;
        vpn->setTiming(fast);
        // The readers return nothing and the writers drop what they are given, so no state passes
        // through these backends from one test to the next.
        vpn->setBackends({ [](const QString &) { return std::optional<QVariant>(); },
            [](const QString &, const QVariant &) {}, [] { return QVariantMap(); },
            [](const QVariantMap &) {} });
        ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
        // Reported before the page exists, so the page starts from a known state and this report
        // is not among the events a test counts.
        NetworkConnectivity::reportForTests(Reachability::Online, Medium::Unknown);
        home = new HomePageState(root->router(), root.get());
    }
    void TearDown() override
    {
        NetworkConnectivity::reportForTests(QNetworkInformation::Reachability::Online);
        // A lookup may still be running when a test body ends; it has to finish before the base
        // fixture takes down what it uses.
        ASSERT_TRUE(waitUntil([&] { return !vpn->ipDetectionRunning(); }, 10000));
        BringUpFixture::TearDown();
    }
    void comeBack()
    {
        // The loss must come first: Online reported on top of Online is no return of the network
        // and starts nothing.
        NetworkConnectivity::reportForTests(QNetworkInformation::Reachability::Disconnected);
        NetworkConnectivity::reportForTests(QNetworkInformation::Reachability::Online);
    }

    StunResponder stun;
    VpnModel *vpn = nullptr;
    HomePageState *home = nullptr;
};

TEST_F(HomeIpRefresh, NetworkBackFindsTheAddressAgain)
{
    comeBack();
    EXPECT_TRUE(vpn->ipDetectionRunning());
    ASSERT_TRUE(waitUntil([&] { return vpn->freshIp() == QLatin1String("192.0.2.1"); }, 10000));
    EXPECT_EQ(stun.arrivals().size(), 1);
}

TEST_F(HomeIpRefresh, NothingWhileTheTunnelIsUpOrTheNetworkStaysUp)
{
    NetworkConnectivity::reportForTests(QNetworkInformation::Reachability::Online);
    EXPECT_FALSE(vpn->ipDetectionRunning());
    vpn->setConnected(true);
    comeBack();
    EXPECT_FALSE(vpn->ipDetectionRunning());
    settle(50);
    EXPECT_TRUE(stun.arrivals().isEmpty());
}

// Events before the first with a network count for nothing; that first one
// keeps a fresh address; later ones start one refresh however many come.
TEST_F(HomeIpRefresh, FirstNetworkKeepsAFreshAddressLaterOnesRefreshOnce)
{
    // Gives the model a fresh address to keep; the next test leaves this out and gets a refresh
    // from the first WiFi report.
    vpn->setFreshIpMeta(QStringLiteral("198.51.100.7"), QString(), QString());
    NetworkConnectivity::reportForTests(Reachability::Online, Medium::Bluetooth);
    NetworkConnectivity::reportForTests(Reachability::Disconnected, Medium::WiFi);
    NetworkConnectivity::reportForTests(Reachability::Online, Medium::WiFi);
    EXPECT_FALSE(vpn->ipDetectionRunning());
    // WiFi to Ethernet without a loss between them is enough for a refresh, because the first
    // network has already been seen.
    NetworkConnectivity::reportForTests(Reachability::Online, Medium::Ethernet);
    EXPECT_TRUE(vpn->ipDetectionRunning());
    // Two more changes arrive while the lookup runs; the single STUN request below shows that they
    // join it.
    NetworkConnectivity::reportForTests(Reachability::Online, Medium::Cellular);
    NetworkConnectivity::reportForTests(Reachability::Online, Medium::WiFi);
    ASSERT_TRUE(waitUntil([&] { return vpn->freshIp() == QLatin1String("192.0.2.1"); }, 10000));
    EXPECT_EQ(stun.arrivals().size(), 1);
}

// Without a fresh address the first network event already refreshes.
TEST_F(HomeIpRefresh, FirstNetworkWithoutAnAddressRefreshes)
{
    NetworkConnectivity::reportForTests(Reachability::Online, Medium::Bluetooth);
    EXPECT_FALSE(vpn->ipDetectionRunning());
    NetworkConnectivity::reportForTests(Reachability::Online, Medium::WiFi);
    EXPECT_TRUE(vpn->ipDetectionRunning());
}

} // namespace

namespace {

// The stored entry is there as soon as the controller is.
TEST_F(HomeIpRefresh, ControllerRestoresTheStoredEntryWhenCreated)
{
    waitOrThrow(prefs->setString(QStringLiteral("ip_meta_cache"),
        QStringLiteral(R"({"198.51.100.4": {"isp": "Stored ISP", "isp_keyword": "stored", "isp_at": 1}})")));
    // The fixture's own model was built before the entry was written, so a second one is needed.
    // Nothing is called on it before the checks, which therefore see what its constructor
    // restored.
    const VpnModel fresh;
    EXPECT_EQ(fresh.cachedIp(), QStringLiteral("198.51.100.4"));
    EXPECT_EQ(fresh.currentIsp(), QStringLiteral("Stored ISP"));
    EXPECT_TRUE(fresh.skipIspCacheOnce);
}

} // namespace
