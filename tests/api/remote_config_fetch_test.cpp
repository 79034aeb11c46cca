// Fetching the configuration from a fake host: per language, legacy form,
// the stored copy for bad times, the throttle and the refresh timer.
#include "api/remote_config.h"
#include "tests/api/discovery_fixture.h"
#include "tests/fake_service/config_endpoints.h"

#include "account/user_model.h"
#include "api/api_service.h"
#include "app/app_root.h"
#include "core/helpers.h"
#include "core/secure_storage.h"
#include "core/user.h"
#include "platform/clock.h"
#include "platform/keychain_store.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"

#include <QMap>

using namespace std::chrono_literals;

namespace {

// Answers at once, so no caller's text has to outlive a suspension.
class MemoryKeychain : public KeychainStore
{
public:
    MemoryKeychain()
        : KeychainStore(QStringLiteral("config_test"))
    { }
    QCoro::Task<KeychainReply> read(QString key) override
    {
        co_return m_items.contains(key) ? KeychainReply::found(m_items.value(key)) : KeychainReply::missing();
    }
    QCoro::Task<KeychainReply> write(QString key, QString value) override
    {
        m_items.insert(key, value);
        co_return KeychainReply::done();
    }
    QCoro::Task<KeychainReply> remove(QString key) override
    {
        m_items.remove(key);
        co_return KeychainReply::done();
    }

private:
    QMap<QString, QString> m_items;
};

// Runs real fetches against one fake host that is both the only active host and the current one.
// FakeRemoteConfig holds what the host serves and RemoteConfig what was applied, so a test changes
// the first and reads the second, and both are reset around it.
class RemoteConfigFetch : public DiscoveryFixture
{
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        RemoteConfig::resetForTests();
        FakeRemoteConfig::reset();
        api().clearFetchTimes();
        auto &registry = ServiceRegistry::instance();
        // Reassignment has to be allowed before the registration, so that a SecureStorage already
        // in the registry can be replaced. The new one keeps its items in memory and starts empty,
        // so no stored configuration carries over from another test.
        registry.setAllowReassignment(true);
        registry.registerInstance(new SecureStorage(std::make_shared<MemoryKeychain>()));
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);
    }
    void TearDown() override
    {
        RemoteConfig::resetForTests();
        FakeRemoteConfig::reset();
        api().clearFetchTimes();
        Clock::resetForTests();
        DiscoveryFixture::TearDown();
    }
    static ApiService &api() { return ApiService::instance(); }
    // Fills in two seconds when the caller gave no timeout. QCoro::waitFor runs an event loop
    // until the task ends, so timers and sockets go on working while the test waits here.
    static RemoteConfig::FetchResult fetch(RemoteConfig::FetchOptions options = {})
    {
        options.timeout = options.timeout.value_or(2s);
        return QCoro::waitFor(RemoteConfig::fetchRemoteConfig(options));
    }
    // Counts both the current and the older path, so a request is seen whichever API version is in
    // force. The count covers the host's whole life, so tests compare it with an earlier value or
    // a known total.
    qsizetype configRequests() const
    {
        return host->requestsTo(QStringLiteral("/api/v3/configurations")).size()
            + host->requestsTo(QStringLiteral("/light/dispatch/v2")).size();
    }

    FakeHost *host = nullptr;
};

TEST_F(RemoteConfigFetch, FetchesAppliesAndCachesPerLanguage)
{
    ASSERT_FALSE(fetch().failed());
    EXPECT_EQ(configValue("welcome_title"), QStringLiteral("Welcome"));
    EXPECT_EQ(configValue("welcome_note"), QStringLiteral("Fast lines,\nfewer waits."));
    EXPECT_TRUE(RemoteConfig::couponsEnabled());
    EXPECT_EQ(RemoteConfig::updateInfo().value("version").toString(), QStringLiteral("1.0.0"));
    const FakeRequest request = host->requestsTo(QStringLiteral("/api/v3/configurations")).first();
    EXPECT_TRUE(request.signValid);
    EXPECT_TRUE(request.params.contains("active"));
    EXPECT_EQ(request.params.value("lang").toString(), QStringLiteral("en"));
    EXPECT_TRUE(api().throttle().lastFetch().value("en").contains("config"));

    AppValues::setCurrentLanguage(QStringLiteral("zh_hans"));
    ASSERT_FALSE(fetch().failed());
    EXPECT_EQ(configValue("welcome_title"), QStringLiteral("欢迎使用"));
    EXPECT_EQ(configValue("currentLang"), QStringLiteral("zh_hans"));
    // The Chinese reply replaced the map in force but not the English entry of the cache, which is
    // kept by language.
    ASSERT_TRUE(RemoteConfig::configCache("en"));
    EXPECT_EQ(RemoteConfig::configCache("en")->value("config").toObject().value("welcome_title").toString(),
        QStringLiteral("Welcome"));

    // Back in English within the interval: the cached map comes back without a request.
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    const qsizetype before = configRequests();
    RemoteConfig::FetchOptions cached;
    // The English fetch is far younger than an hour, so the interval rules out a request.
    // reapplyCached then puts the English copy over the Chinese map that is still in force.
    cached.interval = 1h;
    cached.reapplyCached = true;
    ASSERT_FALSE(fetch(cached).failed());
    EXPECT_EQ(configRequests(), before);
    EXPECT_EQ(configValue("welcome_title"), QStringLiteral("Welcome"));
}

TEST_F(RemoteConfigFetch, AFetchThatOutlivesItsServiceAppliesNothingToTheNextGraph)
{
    // The graph's own service, as start-up registers it; it goes with the
    // graph. Over the TCP host the exchange is not the service's own, so the
    // reply comes after the service has gone.
    ServiceRegistry::instance().registerInstance<ApiService>(new ApiService());
    activeHosts() = { host->tcpBase() };
    setCurrentHost(host->tcpBase());
    // With the reply held back, the fetch stays suspended while the service is taken away. The
    // wait for heldCount() makes sure the request has reached the host before that.
    fake.holdReplies(QStringLiteral("/api/v3/configurations"));
    RemoteConfig::FetchOptions options;
    options.timeout = 5s;
    QCoro::Task<RemoteConfig::FetchResult> pending = RemoteConfig::fetchRemoteConfig(options);
    ASSERT_TRUE(waitUntil([&] { return fake.heldCount() > 0; }, 5000));
    ServiceRegistry::instance().resetForTests();
    graph.build();
    // Resetting the registry dropped the earlier SecureStorage too, so the new graph needs its own
    // before the old fetch resumes.
    ServiceRegistry::instance().registerInstance(new SecureStorage(std::make_shared<MemoryKeychain>()));
    fake.releaseHeld();
    RemoteConfig::FetchResult result;
    EXPECT_NO_THROW(result = QCoro::waitFor(std::move(pending)));
    // The abandoned fetch ends without an exception and without reporting a failure, so the checks
    // below are what shows that it applied nothing.
    EXPECT_FALSE(result.failed());
    // Gives a late apply time to show up before its absence is checked.
    settle(20);
    EXPECT_FALSE(RemoteConfig::configCache(QStringLiteral("en")));
    EXPECT_FALSE(api().inFlight().value(QStringLiteral("config")));
}

TEST_F(RemoteConfigFetch, LegacyApiVersionUsesTheOlderPathAndFallsBackOnFailure)
{
    // The first fetch still uses the current path, and its reply brings the "1". The second is
    // therefore the first to take the older path, which is why one legacy request is expected.
    FakeRemoteConfig::setValue("api_version", "1");
    ASSERT_FALSE(fetch().failed());
    EXPECT_EQ(ConfigConsts::apiVersion(), QStringLiteral("1"));

    ASSERT_FALSE(fetch().failed());
    const auto legacy = host->requestsTo(QStringLiteral("/light/dispatch/v2"));
    ASSERT_EQ(legacy.size(), 1);
    EXPECT_EQ(legacy.first().cmd, QStringLiteral("const"));
    EXPECT_EQ(legacy.first().transport, QStringLiteral("get"));
    EXPECT_EQ(RemoteConfig::updateInfo().value("version").toString(), QStringLiteral("1.0.0"));

    // A failure while a host is ready: back to the current API, the map stays.
    host->addFault(FakeFault::httpStatus(500, "{}"));
    const RemoteConfig::FetchResult failed = fetch();
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(ConfigConsts::apiVersion(), QStringLiteral("3"));
    EXPECT_EQ(apiFlavour(), QStringLiteral("3"));
    // Only the version in force goes back to "3". The map still holds the "1" it was given, so the
    // two differ after a failure.
    EXPECT_EQ(configValue("api_version"), QStringLiteral("1"));
    EXPECT_FALSE(api().inFlight().value("config"));
}

TEST_F(RemoteConfigFetch, StoredCopyStandsInWhenNoHostIsReady)
{
    ASSERT_FALSE(fetch().failed());
    // The copy is written to secure storage on its own time, so the test polls until it can be
    // read back. Going on earlier could leave nothing to stand in.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            auto stored = QCoro::waitFor(secureReadJson(QStringLiteral("serverConfig")));
            return stored && stored->isObject();
        },
        2000));

    // Emptying the map keeps the title checked below from being a leftover, and clearing the fetch
    // times makes their absence at the end meaningful.
    ConfigConsts::resetForTests();
    api().clearFetchTimes();
    setAppContextReady(false);
    host->addFault(FakeFault::httpStatus(500, "{}"));

    // The same status 500 that fails a fetch while a host is ready counts as success here, because
    // the stored copy is applied instead.
    ASSERT_FALSE(fetch().failed());
    EXPECT_EQ(configValue("welcome_title"), QStringLiteral("Welcome"));
    EXPECT_FALSE(api().throttle().lastFetch().value("en").contains("config"))
        << "no fetch time without a host";
}

TEST_F(RemoteConfigFetch, ThrottleSkipsRecentAndConcurrentFetches)
{
    RemoteConfig::FetchOptions hourly;
    hourly.interval = 1h;
    ASSERT_FALSE(fetch(hourly).failed());
    // A fetch skipped by the interval reports no failure, so only the request count shows that
    // nothing was sent.
    ASSERT_FALSE(fetch(hourly).failed());
    EXPECT_EQ(configRequests(), 1);

    // Two at once: the second is refused while the first is in flight.
    host->addFault(FakeFault::delay(150).onPath(QStringLiteral("/api/v3/configurations")));
    RemoteConfig::FetchOptions now;
    now.timeout = 2s;
    auto first = RemoteConfig::fetchRemoteConfig(now);
    // A QCoro task starts running when it is called, so the flag is already set before anything
    // waits for it.
    EXPECT_TRUE(api().inFlight().value("config"));
    auto second = RemoteConfig::fetchRemoteConfig(now);
    EXPECT_FALSE(QCoro::waitFor(std::move(second)).failed());
    EXPECT_FALSE(QCoro::waitFor(std::move(first)).failed());
    // One request from the hourly pair and one from this pair: the refused fetch sent none.
    EXPECT_EQ(configRequests(), 2);
    EXPECT_FALSE(api().inFlight().value("config"));
}

TEST_F(RemoteConfigFetch, RefreshTimerFetchesOnceTheIntervalHasPassed)
{
    RemoteConfig::setRefreshTickForTests(30ms);
    Clock::setNowForTests(QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(fetch().failed());
    ASSERT_TRUE(RemoteConfig::configRefreshTimerActive());
    EXPECT_EQ(RemoteConfig::configUpdateInterval(), 15);

    // The wait spans about four ticks of 30 ms, so the timer had chances to fetch and held back
    // because of the interval. Moving the clock by 16 minutes then passes the 15.
    QTest::qWait(120);
    EXPECT_EQ(configRequests(), 1) << "the last fetch is younger than 15 minutes";

    Clock::advanceForTests(16 * 60 * 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return configRequests() == 2; }, 2000));
}

// The fetch speaks for the signed-in user of the root view the app runs: for
// nobody before the view starts or after it closes.
TEST_F(RemoteConfigFetch, CarriesTheTokenOfTheRunningRootViewsUser)
{
    routerReady().resetForTests();
    auto root = std::make_unique<AppRootState>();
    User user;
    user.token = QStringLiteral("t-2002");
    root->userModel()->setUser(user);
    const auto sentToken = [&]() -> QString {
        EXPECT_FALSE(fetch().failed());
        const auto requests = host->requestsTo(QStringLiteral("/api/v3/configurations"));
        return requests.isEmpty() ? QStringLiteral("<none>")
                                  : requests.last().params.value(QStringLiteral("token")).toString();
    };
    EXPECT_EQ(sentToken(), QString()) << "before the view starts";
    root->start();
    EXPECT_EQ(sentToken(), QStringLiteral("t-2002"));
    root->userModel()->setUser(std::nullopt);
    EXPECT_EQ(sentToken(), QString()) << "signed out";
    // The user is signed in again before the view closes, so the empty token that follows is due
    // to the closing and not to the sign-out.
    root->userModel()->setUser(user);
    root->close();
    EXPECT_EQ(sentToken(), QString()) << "after the view closed";
    root.reset();
    routerReady().resetForTests();
}

// What counts as markup follows the "html_check_regex" of the configuration
// last applied; without one, the built-in pattern.
TEST_F(RemoteConfigFetch, TheHtmlPatternIsTheConfigurationsOnceApplied)
{
    const QString bold = QStringLiteral("x<b>y");
    const QString paragraph = QStringLiteral("<p>hi</p>");
    ASSERT_FALSE(fetch().failed());
    EXPECT_TRUE(looksLikeHtml(paragraph));
    EXPECT_FALSE(looksLikeHtml(bold));

    FakeRemoteConfig::setValue(QStringLiteral("html_check_regex"), QStringLiteral("<b>"));
    ASSERT_FALSE(fetch().failed());
    EXPECT_TRUE(looksLikeHtml(bold));
    // The configured pattern replaces the built-in one instead of adding to it, so the paragraph
    // no longer counts.
    EXPECT_FALSE(looksLikeHtml(paragraph));

    // With the key gone from the reply, the next apply brings the built-in pattern back; the
    // earlier one does not linger.
    FakeRemoteConfig::reset();
    ASSERT_FALSE(fetch().failed());
    EXPECT_TRUE(looksLikeHtml(paragraph));
}

} // namespace
