/*
 * Tests how the controller finds the public address, country and ISP of the connection, with
 * loopback servers in place of the network. A detection asks STUN first, then the address echo,
 * then ip-info; the address found leads to a country look-up and to an ISP look-up that runs on
 * its own. Results are kept per address in a cache that is stored as JSON text in the settings map
 * and can be restored from it. Tests script the servers first, start a detection, and then read
 * the controller's fields and count the requests that arrived. Errors that escape from background
 * work are collected and fail the test at its end.
 */
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/ip_endpoints.h"
#include "tests/fake_service/stun_responder.h"
#include "tests/support/loopback_daemons.h"

#include "api/api_service.h"
#include "connection/node_groups.h"
#include "connection/node_model.h"
#include "connection/public_ip.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "platform/guarded_zone.h"

#include <QElapsedTimer>
#include <QJsonDocument>

using namespace std::chrono_literals;

namespace {

// Gives each test a controller with short delays, one fake host that serves the IP endpoints, and
// a settings map that stands in for stored settings.
class PublicIpTest : public DiscoveryFixture
{
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        // Installed before anything can start background work, so that errors no caller awaits are
        // recorded as text and checked in TearDown.
        GuardedZone::setHandler([this](std::exception_ptr e) { escaped << TracedException::textOf(e); });
        FakeIpServices::reset();
        resetLogAttributesForTests();
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);
        // The overrides are built from the host, so the host has to be added first. They lead the
        // IP look-ups to it.
        BuiltinConfig::setOverrides(FakeIpServices::configOverride(*host));
        // The detected country is process-wide in NodeModel, so an empty value is loaded to keep
        // one test's country from answering for the next.
        NodeModel::loadCountryValues(CountryValues { "", false, "" }.settingText());
        ApiService::instance().setRetryBaseDelay(5ms);
        vpn = std::make_unique<VpnModel>();
        VpnModel::Timing fast;
        // These waits are tens of milliseconds, so refreshes, retries and STUN attempts that get
        // no answer run to their end within a test.
        fast.ipRefreshDelay = 20ms;
        fast.ipRetryStep = 20ms;
        fast.stunBaseTimeout = 30ms;
        vpn->setTiming(fast);
        VpnModel::Backends backends;
        backends.readSetting = [this](const QString &key) -> std::optional<QVariant> {
            if (settings.contains(key))
                return settings.value(key);
            return std::nullopt;
        };
        backends.writeSetting = [this](const QString &key, const QVariant &v) { settings.insert(key, v); };
        backends.analyticsDefaults = [] { return QVariantMap(); };
        backends.setAnalyticsDefaults = [](const QVariantMap &) {};
        vpn->setBackends(backends);
    }
    void TearDown() override
    {
        // The controller goes first, and the wait lets its leftover work end while the handler is
        // still set. Only then is the list of escaped errors checked, so late ones count too.
        vpn.reset();
        settle(20);
        FakeIpServices::reset();
        NodeModel::loadCountryValues(std::nullopt);
        ApiService::instance().setRetryBaseDelay(500ms);
        GuardedZone::setHandler({});
        EXPECT_TRUE(escaped.isEmpty()) << escaped.join(QLatin1Char('\n')).toStdString();
        DiscoveryFixture::TearDown();
    }

    void useStun(const StunResponder &responder)
    {
        ConfigConsts::set(
            QStringLiteral("stun_servers"), QStringLiteral("[\"127.0.0.1:%1\"]").arg(responder.port()));
    }
    void failPath(const QString &path) { host->addFault(FakeFault::httpStatus(500, "{}").onPath(path)); }
    int requestsTo(const QString &path) const { return host->requestsTo(path).size(); }
    void detect()
    {
        waitOrThrow(vpn->detectPublicIp(), 30s);
        // The ISP step runs on its own.
        settle(30);
    }
    // Reads the cache as it was stored, not the controller's copy in memory. A missing setting or
    // text that isn't JSON gives an empty object.
    QJsonObject storedCache() const
    {
        return QJsonDocument::fromJson(settings.value(QStringLiteral("ip_meta_cache")).toString().toUtf8())
            .object();
    }

    FakeHost *host = nullptr;
    std::unique_ptr<VpnModel> vpn;
    QVariantMap settings;
    QStringList escaped;
};

TEST_F(PublicIpTest, StunAnswerIsUsedAndTheEchoIsNotAsked)
{
    StunResponder stun(StunResponder::Mode::Success);
    useStun(stun);
    detect();
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(vpn->ipSource, QStringLiteral("stun:127.0.0.1"));
    EXPECT_EQ(requestsTo(QStringLiteral("/ip")), 0);
    ASSERT_EQ(requestsTo(QStringLiteral("/country")), 1);
    // The country is asked for the address STUN gave, not for the loopback address the request
    // comes from.
    EXPECT_EQ(host->requestsTo(QStringLiteral("/country")).at(0).params.value("ip").toString(), "192.0.2.1");
    EXPECT_EQ(NodeModel::detectedCountry(), QStringLiteral("jp"));
    EXPECT_EQ(vpn->countrySource, QStringLiteral("geo-country"));
    EXPECT_EQ(vpn->freshIsp(), QStringLiteral("Loopback Telecom"));
    EXPECT_EQ(vpn->ispSource, QStringLiteral("net"));
    // One IP in the store, its times as integer milliseconds.
    const QJsonObject stored = storedCache();
    ASSERT_EQ(stored.keys(), QStringList { "192.0.2.1" });
    const QJsonObject entry = stored.value("192.0.2.1").toObject();
    EXPECT_TRUE(entry.value("isp_at").isDouble());
    EXPECT_TRUE(entry.value("country_at").isDouble());
    // Current time is about 1.7e12 in milliseconds but about 1.7e9 in seconds, so the bound of
    // 1e12 fails a stamp stored in the wrong unit.
    EXPECT_GT(entry.value("isp_at").toDouble(), 1e12);
    EXPECT_EQ(entry.value("country").toString(), QStringLiteral("jp"));
}

TEST_F(PublicIpTest, CoturnGivesTheLoopbackAddressAndNamesItsHost)
{
    // This one uses a real STUN server instead of the scripted responder. It sees the client on
    // loopback, so the address found is 127.0.0.1.
    const std::unique_ptr<LoopbackDaemon> coturn = LoopbackDaemon::startStunServer();
    ASSERT_TRUE(coturn) << LoopbackDaemon::lastError().toStdString();
    ConfigConsts::set(
        QStringLiteral("stun_servers"), QStringLiteral("[\"localhost:%1\"]").arg(coturn->port()));
    detect();
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("127.0.0.1"));
    // The source repeats the host as configured, "localhost", and not the address it resolves to.
    EXPECT_EQ(vpn->ipSource, QStringLiteral("stun:localhost"));
    EXPECT_EQ(requestsTo(QStringLiteral("/ip")), 0);
}

TEST_F(PublicIpTest, StunAndEchoFailThenIpInfoGivesIpAndCountry)
{
    StunResponder stun(StunResponder::Mode::Silence);
    useStun(stun);
    failPath(QStringLiteral("/ip"));
    detect();
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(vpn->ipSource, QStringLiteral("ip-info"));
    EXPECT_EQ(NodeModel::detectedCountry(), QStringLiteral("us"));
    EXPECT_EQ(vpn->countrySource, QStringLiteral("ip-info"));
    // ip-info gives the country together with the address, so no separate country request is made.
    EXPECT_EQ(requestsTo(QStringLiteral("/country")), 0);
    // A silent STUN server is tried twice before the detection moves on to the echo.
    EXPECT_EQ(stun.arrivals().size(), 2);
    // The ip-info answer is also put into the common log attributes, here with its organisation.
    EXPECT_EQ(commonLogAttributes().value("ip_metadata").toMap().value("org").toString(), "AS0 Loopback");
}

TEST_F(PublicIpTest, GeoFailureTakesTheCountryFromIpInfoAndKeepsTheFirstIp)
{
    StunResponder stun(StunResponder::Mode::Silence);
    useStun(stun);
    FakeIpServices::script().echoBody = QStringLiteral(" 198.51.100.4\n");
    failPath(QStringLiteral("/country"));
    detect();
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("198.51.100.4"));
    EXPECT_EQ(vpn->ipSource, QStringLiteral("ip-echo"));
    EXPECT_EQ(NodeModel::detectedCountry(), QStringLiteral("us"));
}

TEST_F(PublicIpTest, SilentEchoEndsWithTheDetectionsTimeOut)
{
    StunResponder stun(StunResponder::Mode::Silence);
    useStun(stun);
    // A hanging request never answers or fails by itself, so only the time limit can move the
    // detection on.
    host->addFault(FakeFault::hang().onPath(QStringLiteral("/ip")));
    QElapsedTimer clock;
    clock.start();
    waitOrThrow(vpn->detectPublicIp(std::chrono::milliseconds(300)), 30s);
    settle(30);
    // The bound is far above the 300 ms limit to allow for slow machines, yet far below the 30 s
    // wait.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(vpn->ipSource, QStringLiteral("ip-info"));
}

// A captive portal answers every URL with its own page.
TEST_F(PublicIpTest, HtmlBodiesAreNeitherAddressNorCountry)
{
    StunResponder stun(StunResponder::Mode::Silence);
    useStun(stun);
    FakeIpServices::script().echoBody
        = QStringLiteral("<html><body>Sign in to the hotel Wi-Fi</body></html>");
    FakeIpServices::script().countryBody = QStringLiteral("<html>");
    // ip-info has to fail as well, or it would supply a valid address after the echo's page was
    // refused.
    failPath(QStringLiteral("/json"));
    detect();
    EXPECT_EQ(vpn->freshIp(), QString());
    EXPECT_EQ(vpn->ipSource, QString());
    // Without an address nothing further runs: there is no country request, no ISP look-up and no
    // cache entry to store.
    EXPECT_EQ(requestsTo(QStringLiteral("/country")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/isp/lookup")), 0);
    EXPECT_EQ(NodeModel::detectedCountry(), QString());
    EXPECT_FALSE(settings.contains(QStringLiteral("ip_meta_cache")));
}

TEST_F(PublicIpTest, PortalCountryPageFallsBackToIpInfo)
{
    StunResponder stun(StunResponder::Mode::Silence);
    useStun(stun);
    FakeIpServices::script().echoBody = QStringLiteral("198.51.100.4");
    // Here the address is sound and only the country answer is a web page. The country then comes
    // from ip-info, and no markup may end up in the stored entry.
    FakeIpServices::script().countryBody = QStringLiteral("<!doctype html><title>Login</title>");
    detect();
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("198.51.100.4"));
    EXPECT_EQ(NodeModel::detectedCountry(), QStringLiteral("us"));
    EXPECT_FALSE(storedCache().value("198.51.100.4").toObject().value("country").toString().contains('<'));
}

TEST(PublicIpTexts, OnlyAddressesAndTwoLetterCodesPass)
{
    // Space around the text is dropped, and what is left must be one whole IPv4 or IPv6 address.
    // "192.0.2" is refused although some parsers accept short forms, and so is an address with
    // text after it.
    EXPECT_EQ(publicIpText(" 192.0.2.9 \n"), QStringLiteral("192.0.2.9"));
    EXPECT_EQ(publicIpText("2001:db8::1"), QStringLiteral("2001:db8::1"));
    for (const char *bad : { "", "<html>", "192.0.2", "example.test", "192.0.2.1 extra" })
        EXPECT_EQ(publicIpText(QString::fromLatin1(bad)), QString()) << bad;
    // A code is exactly two ASCII letters after trimming. "j_" and "1a" have the right length but
    // hold other characters.
    EXPECT_EQ(countryCodeText("jp\n"), QStringLiteral("jp"));
    for (const char *bad : { "", "j", "jpn", "j_", "1a", "<h" })
        EXPECT_EQ(countryCodeText(QString::fromLatin1(bad)), QString()) << bad;
    // Two characters that Unicode counts as letters, so a test of length and letter class alone
    // would let them pass.
    EXPECT_EQ(countryCodeText(QStringLiteral("日本")), QString());
}

TEST_F(PublicIpTest, AfterARestoreTheFirstIspStepAsksAndTheSecondUsesTheCache)
{
    // One hour old, which is recent enough for the cache to be used: the country is still given
    // from it below.
    const qint64 hourAgo = Clock::nowMs() - 3600 * 1000;
    settings.insert(QStringLiteral("ip_meta_cache"),
        QString::fromUtf8(QJsonDocument(
            QJsonObject { { "127.0.0.1",
                QJsonObject { { "isp", "Old ISP" }, { "isp_keyword", "old" }, { "isp_at", hourAgo },
                    { "country", "de" }, { "country_at", hourAgo }, { "country_source", "geo-country" } } } })
                              .toJson()));
    // Restoring fills the current values at once, so there is something to show, but it also marks
    // the ISP and country caches to be skipped once.
    vpn->restoreIpMetaCache();
    EXPECT_EQ(vpn->cachedIp(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(vpn->currentIsp(), QStringLiteral("Old ISP"));
    EXPECT_EQ(vpn->currentIspKeyword(), QStringLiteral("old"));

    waitOrThrow(vpn->onPublicIp(QStringLiteral("127.0.0.1")), 10s);
    // onPublicIp can return before the ISP step ends, so the test waits for the source to become
    // "net", the sign that the server was asked.
    ASSERT_TRUE(waitUntil([&] { return vpn->ispSource == QLatin1String("net"); }, 10000));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/isp/lookup")), 1);
    EXPECT_EQ(vpn->currentIsp(), QStringLiteral("Loopback Telecom"));

    // The skip was used up by the first step, so this second one finds the ISP in the cache and
    // the request count stays at 1.
    waitOrThrow(vpn->onPublicIp(QStringLiteral("127.0.0.1")), 10s);
    waitOrThrow(vpn->ensureIsp(), 10s);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/isp/lookup")), 1);
    EXPECT_EQ(vpn->ispSource, QStringLiteral("cache"));
    EXPECT_EQ(vpn->currentIspKeyword(), QStringLiteral("loopback"));

    // The country cache is skipped once too: the first look-up asks.
    EXPECT_EQ(vpn->cachedCountry(QStringLiteral("127.0.0.1")), std::nullopt);
    // The call itself changes state: the first one clears the skip and returns nothing, and the
    // second returns the stored "de". Its source is "cache:" followed by the stored
    // country_source.
    EXPECT_EQ(vpn->cachedCountry(QStringLiteral("127.0.0.1")), std::optional<QString>("de"));
    EXPECT_EQ(vpn->countrySource, QStringLiteral("cache:geo-country"));
}

// A stamp no clock can hold (a damaged setting) leaves the entry without a
// time, so it is stale; a sound stamp is kept.
TEST_F(PublicIpTest, StampsNoClockCanHoldAreNoStamps)
{
    // 9.3e18 is just above the largest signed 64-bit integer, about 9.22e18, and the 1e300 values
    // are far outside it on both sides. 1.7e12 is an ordinary time in milliseconds.
    const struct
    {
        double stamp;
        bool kept;
    } rows[] = { { 1e300, false }, { -1e300, false }, { 9.3e18, false }, { 1.7e12, true } };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stamp);
        // Entries from the previous row would otherwise still be there and could hide what this
        // restore did.
        vpn->ipMetaCache.clear();
        settings.insert(QStringLiteral("ip_meta_cache"),
            QString::fromUtf8(QJsonDocument(QJsonObject { { "1.2.3.4",
                                                QJsonObject { { "isp", "Old ISP" }, { "isp_at", row.stamp },
                                                    { "country", "de" }, { "country_at", row.stamp } } } })
                                  .toJson()));
        vpn->restoreIpMetaCache();
        const QVariantMap entry = vpn->ipMetaCache.value(QStringLiteral("1.2.3.4"));
        // Only the stamp is dropped. The entry and its ISP name stay.
        EXPECT_EQ(entry.value(QStringLiteral("isp")).toString(), QStringLiteral("Old ISP"));
        for (const char *stamp : { "isp_at", "country_at" }) {
            EXPECT_EQ(entry.contains(QLatin1String(stamp)), row.kept) << stamp;
            // The cast stays behind this check because converting a double that doesn't fit into
            // qint64 is undefined behaviour.
            if (row.kept)
                EXPECT_EQ(
                    entry.value(QLatin1String(stamp)).toDateTime().toMSecsSinceEpoch(), qint64(row.stamp));
        }
    }
}

TEST_F(PublicIpTest, StoredTextThatIsNotJsonRestoresNothing)
{
    // The rows are broken text, an array, a bare string, and an object whose entry isn't an
    // object. The last one parses at the top level, so each entry has to be checked as well.
    for (const char *stored : { "{broken", "[1, 2]", "\"text\"", "{\"127.0.0.1\": 5}" }) {
        SCOPED_TRACE(stored);
        settings.insert(QStringLiteral("ip_meta_cache"), QString::fromLatin1(stored));
        vpn->restoreIpMetaCache();
        EXPECT_EQ(vpn->cachedIp(), QString());
        EXPECT_TRUE(vpn->ipMetaCache.isEmpty());
        // Nothing was restored, so there is no cached value to pass over and the skip marks stay
        // off.
        EXPECT_FALSE(vpn->skipIspCacheOnce);
        EXPECT_FALSE(vpn->skipCountryCacheOnce);
    }
}

TEST_F(PublicIpTest, TwoDetectionsInARowAreOne)
{
    StunResponder stun(StunResponder::Mode::Silence);
    useStun(stun);
    // Both calls are made before either is awaited. The first runs up to its first wait at once,
    // so the second finds a detection already under way.
    QCoro::Task<> first = vpn->detectPublicIp();
    QCoro::Task<> second = vpn->detectPublicIp();
    EXPECT_TRUE(vpn->ipDetectionRunning());
    waitOrThrow(std::move(first), 30s);
    waitOrThrow(std::move(second), 30s);
    settle(30);
    EXPECT_FALSE(vpn->ipDetectionRunning());
    // Two STUN attempts and one echo request are what a single detection makes.
    EXPECT_EQ(stun.arrivals().size(), 2);
    EXPECT_EQ(requestsTo(QStringLiteral("/ip")), 1);
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("127.0.0.1"));
}

TEST_F(PublicIpTest, NothingRunsWhileTheTunnelIsUp)
{
    StunResponder stun(StunResponder::Mode::Success);
    useStun(stun);
    // Connected before the first call, so the detection, the address step and the scheduled
    // refresh each meet a tunnel that is up.
    vpn->setConnected(true);
    QCoro::Task<> detection = vpn->detectPublicIp();
    EXPECT_FALSE(vpn->ipDetectionRunning());
    waitOrThrow(std::move(detection), 1s);
    waitOrThrow(vpn->onPublicIp(QStringLiteral("192.0.2.1")), 1s);
    vpn->scheduleIpRefresh();
    EXPECT_FALSE(vpn->ipDetectionRunning());
    // Waits past the refresh delay of 20 ms, so a refresh that had been scheduled would have sent
    // its requests by now.
    settle(50);
    EXPECT_EQ(stun.arrivals().size(), 0);
    EXPECT_TRUE(host->requests().isEmpty());
    EXPECT_EQ(vpn->freshIp(), QString());
}

TEST_F(PublicIpTest, ScheduledRefreshRetriesUntilAnAddressIsFound)
{
    StunResponder stun(StunResponder::Mode::Silence);
    useStun(stun);
    // Both HTTP sources fail twice and STUN stays silent, so the first rounds find no address. The
    // third echo request is the first that can succeed, hence at least 3 below.
    host->addFault(FakeFault::httpStatus(500, "{}").onPath(QStringLiteral("/ip")).count(2));
    host->addFault(FakeFault::httpStatus(500, "{}").onPath(QStringLiteral("/json")).count(2));
    vpn->scheduleIpRefresh();
    // The detection counts as running from the moment it is scheduled, before the delay has
    // passed, so waiting for it to stop can't end too early.
    EXPECT_TRUE(vpn->ipDetectionRunning());
    ASSERT_TRUE(waitUntil([&] { return !vpn->ipDetectionRunning(); }, 30000));
    settle(30);
    EXPECT_EQ(vpn->freshIp(), QStringLiteral("127.0.0.1"));
    EXPECT_GE(requestsTo(QStringLiteral("/ip")), 3);
}

} // namespace
