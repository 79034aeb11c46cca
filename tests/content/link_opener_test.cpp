/*
 * Checks what happens to a link text: whether it can be opened, how its placeholders are filled
 * in, and whether it leaves the program or becomes a route. The fixture puts a recording launcher
 * in place of the platform's, keeps a pointer to the recorded analytics events, and runs the app's
 * route table on a router bound to the root and shell navigator keys. Tests then compare the
 * launcher's list, the events and the router's location. Launcher, user, host and registry are
 * shared by the whole process, so SetUp installs them before a link is handled and TearDown takes
 * them back before the fixture's members die.
 */
#include "api/api_host_state.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "app/app_graph.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/user.h"
#include "platform/analytics_memory_sink.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"
#include "shell/routes/route_table.h"
#include "tests/support/task_wait.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Records addresses instead of opening them. A test sets up the platform it wants beforehand:
// handlers holds the schemes that count as installed, answer is what launch reports. The address
// is noted before the answer is given, so a refused launch is in the list too.
class Launcher final : public UrlLauncher
{
public:
    bool launch(const QUrl &url) override
    {
        // The fully encoded form is kept, so tests compare the exact address and not a prettified
        // display text.
        launched << url.toString(QUrl::FullyEncoded);
        return answer;
    }
    // The scheme is taken by value because the coroutine may be suspended below, and a reference
    // could be dead by the time it resumes.
    QCoro::Task<bool> hasSchemeHandler(QString scheme) override
    {
        // With a delay of zero the answer comes without suspending here. A positive delay leaves a
        // gap in which a test can delete objects while the look-up is pending.
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_return handlers.contains(scheme);
    }
    std::chrono::milliseconds delay { 0 };
    QStringList launched;
    QSet<QString> handlers;
    bool answer = true;
};

class LinkOpener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &registry = ServiceRegistry::instance();
        registry.resetForTests();
        registry.setAllowReassignment(true);
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // The plain pointer has to be taken before the move in the next statement, which leaves
        // sink empty. The service owns the object from then on, so events is valid only as long as
        // that service lives.
        events = sink.get();
        registry.registerInstance(new AnalyticsService(std::move(sink)));
        UrlLauncher::setInstance(&launcher);
        // Links that stay in the program open pages of the app's route table,
        // through the app's own wiring, on a router drawn as the root view.
        buildAppGraph(AppBoundaries {}, nullptr);
        RouteEnv env;
        env.startupCompleted = [] { return true; };
        Router::Options routes;
        routes.routes = appRoutes(env);
        // The lambda holds its own copy of env, since the router can call it long after SetUp has
        // returned.
        routes.errorBuilder = [env](Router &r, const RouteState &) { return notFoundPage(env, r); };
        router = std::make_unique<Router>(routes);
        router->setMounted(true);
        router->start();
        // A link opened without a context goes through the root navigator found under this key, so
        // the route tests depend on the binding.
        rootNavigatorKey().bind(router.get(), router->rootNavigator());
        shellNavigatorKey().bind(router.get(), router->shellNavigator());
        // These are the values the placeholders receive: {{uid}} becomes 42 and {{token}} becomes
        // tok-1.
        QJsonObject json { { "token", "tok-1" }, { "uid", "42" }, { "name", "alice" } };
        setCurrentUser(User::fromJson(json));
        // Read before the next line overwrites it, so TearDown can put the former host back for
        // later tests.
        savedApi = currentApiHost();
        setCurrentHost(QStringLiteral("https://api.korv.test"));
        ConfigConsts::resetForTests();
        // Only the events of the links themselves.
        events->events.clear();
    }
    void TearDown() override
    {
        setCurrentHost(savedApi);
        setCurrentUser(std::nullopt);
        // Unbinding needs the router's address, so both keys are released before the router is
        // destroyed.
        rootNavigatorKey().unbind(router.get());
        shellNavigatorKey().unbind(router.get());
        router.reset();
        // The launcher is a member of the fixture and dies after TearDown; the global pointer to
        // it must be gone by then.
        UrlLauncher::setInstance(nullptr);
        ServiceRegistry::instance().resetForTests();
        ConfigConsts::resetForTests();
    }
    // Runs the coroutine to its end, so launches and events can be checked right after the call.
    // In these tests true goes with a launch outside the program, false with a route or with
    // nothing at all.
    bool open(const std::optional<QString> &link, LinkOptions options = {})
    {
        return waitOrThrow(openLink(link, options));
    }

    // Where the router stands once a link was handled.
    QString location() const
    {
        // Gives a navigation that is still under way time to land before the path is read.
        settle(5);
        return router->location();
    }

    Launcher launcher;
    AnalyticsMemorySink *events = nullptr;
    std::unique_ptr<Router> router;
    QString savedApi;
};

TEST_F(LinkOpener, WhatThePlatformCanOpen)
{
    launcher.handlers = { "tg", "korvinet" };
    const std::vector<std::pair<QString, bool>> rows = {
        { "https://example.test/a", true },
        { "http://example.test", true },
        { "https:///nohost", false },
        { "mailto:help@example.test", true },
        { "mailto:", false },
        { "tg://resolve?domain=x", true },
        { "korvinet://open/store", true },
        { "zoom://meet", false },
        // Never a local file, whatever the desktop says.
        { "file:///etc/passwd", false },
        { "store", false },
        { "#store", false },
        { "", false },
        { "   ", false },
    };
    for (const auto &[link, can] : rows)
        EXPECT_EQ(waitOrThrow(canOpenLink(link)), can) << link.toStdString();
    EXPECT_FALSE(waitOrThrow(canOpenLink(std::nullopt)));
    // Even a registered handler for the scheme does not make a local file acceptable.
    launcher.handlers.insert("file");
    EXPECT_FALSE(waitOrThrow(canOpenLink(QStringLiteral("file:///tmp/x"))));
}

TEST_F(LinkOpener, LaunchesWithTheUserFilledInAndNoQueryInAnalytics)
{
    EXPECT_TRUE(open(QStringLiteral("https://example.test:8443/page?uid={{uid}}#part")));

    ASSERT_EQ(launcher.launched.size(), 1);
    EXPECT_EQ(launcher.launched.first(), QStringLiteral("https://example.test:8443/page?uid=42#part"));
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events.first().name, QStringLiteral("launch_url"));
    // The event keeps scheme, host, port and path but drops query and fragment. The user's id,
    // filled in as uid=42 for the launch, therefore stays out of analytics.
    EXPECT_EQ(events->events.first().parameters.value("url").toString(),
        QStringLiteral("https://example.test:8443/page"));
    EXPECT_EQ(location(), QStringLiteral("/"));
}

TEST_F(LinkOpener, TheLaunchersRefusalStillCountsAsLaunched)
{
    // openLink's true means the link was handed to the launcher, not that it opened. A caller that
    // needs the launcher's own answer gets it from launchExternalLink.
    launcher.answer = false;
    EXPECT_TRUE(open(QStringLiteral("https://example.test/")));
    EXPECT_FALSE(waitOrThrow(launchExternalLink(QStringLiteral("https://example.test/"))));
}

TEST_F(LinkOpener, EventNameAndExtraParameters)
{
    LinkOptions options;
    options.type = QStringLiteral("launch_url_ad");
    // An extra parameter wins over a computed one of the same name, so "replaced" takes the place
    // of the address.
    options.extraParams = { { "url", "replaced" }, { "slot", "home" } };
    EXPECT_TRUE(waitOrThrow(launchExternalLink(QStringLiteral("https://example.test:443/x?q=1"), options)));
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events.first().name, QStringLiteral("launch_url_ad"));
    EXPECT_EQ(events->events.first().parameters.value("url").toString(), QStringLiteral("replaced"));
    EXPECT_EQ(events->events.first().parameters.value("slot").toString(), QStringLiteral("home"));

    events->events.clear();
    options = {};
    // A null event name switches the logging off but not the launch: the launcher's list, not
    // cleared in between, grows from one entry to two.
    options.type = QString();
    EXPECT_TRUE(waitOrThrow(launchExternalLink(QStringLiteral("https://example.test/"), options)));
    EXPECT_TRUE(events->events.isEmpty());
    EXPECT_EQ(launcher.launched.size(), 2);
}

TEST_F(LinkOpener, OtherTextsBecomeRoutesWithOneHashRemoved)
{
    const std::vector<std::pair<QString, QString>> rows = {
        { "#setting", "/setting" }, { "##setting", "/" }, // "#setting" names no page
        { "setting", "/setting" }, { "zoom://meet", "/" }, // no page, and never back to the launcher
    };
    for (const auto &[link, shown] : rows) {
        // Back to the root before each row, because "setting" leaves the router on /setting while
        // the row after it expects "/".
        router->go(QStringLiteral("/"));
        EXPECT_FALSE(open(link)) << link.toStdString();
        EXPECT_EQ(location(), shown) << link.toStdString();
    }
    router->go(QStringLiteral("/"));
    EXPECT_FALSE(open(QString()));
    EXPECT_FALSE(open(std::nullopt));
    EXPECT_EQ(location(), QStringLiteral("/"));
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(LinkOpener, AContextThatWentAwayOpensNothing)
{
    // The scheme look-up takes a while; the view goes meanwhile.
    launcher.delay = std::chrono::milliseconds(30);
    auto *context = new Router(Router::Options {});
    LinkOptions options;
    options.context = context;
    // The coroutine starts at once and is suspended in the 30 ms look-up when the context is
    // deleted. On resuming it must notice the loss and stop; falling back to the root navigator
    // would show as /setting below.
    auto pending = openLink(QStringLiteral("setting"), options);
    delete context;
    EXPECT_FALSE(waitOrThrow(std::move(pending)));
    EXPECT_EQ(location(), QStringLiteral("/"));
    // Without a context of its own the root navigator's is used.
    EXPECT_FALSE(open(QStringLiteral("setting")));
    EXPECT_EQ(location(), QStringLiteral("/setting"));
}

TEST_F(LinkOpener, TheTokenGoesOnlyToTheServiceOverHttps)
{
    // Later steps of the chain may want services this test has not; the
    // values step runs before them.
    try {
        RemoteConfig::applyRemoteConfig(
            QJsonObject { { "config", QJsonObject { { "official_web_domain", "www.korv.test" } } } });
    } catch (...) { }
    // The exception above is swallowed, so this makes sure the domain really arrived; the www rows
    // depend on it.
    ASSERT_EQ(RemoteConfig::officialWebDomain(), QStringLiteral("www.korv.test"));
    // The token is filled in for https links whose host and port match a known one; elsewhere its
    // placeholder becomes empty text. The host must match as a whole, so api.korv.test.evil.test
    // gets nothing although it begins like the API host. The uid is under no such limit.
    const std::vector<std::pair<QString, QString>> rows = {
        { "https://api.korv.test/pay?t={{token}}", "https://api.korv.test/pay?t=tok-1" },
        { "https://www.korv.test/me?t={{token}}", "https://www.korv.test/me?t=tok-1" },
        { "http://api.korv.test/pay?t={{token}}", "http://api.korv.test/pay?t=" },
        { "https://evil.test/?t={{token}}", "https://evil.test/?t=" },
        { "https://api.korv.test.evil.test/?t={{token}}", "https://api.korv.test.evil.test/?t=" },
        { "https://evil.test/?u={{uid}}", "https://evil.test/?u=42" },
        // The token written into the host part would make another host.
        { "https://api.korv.test{{token}}/x", "https://api.korv.test/x" },
        { "https://api.korv.test.{{token}}/x", "https://api.korv.test./x" },
        { "https://{{token}}@api.korv.test/x", "https://@api.korv.test/x" },
        { "https://api.korv.test:{{token}}/x", "https://api.korv.test:/x" },
        // Only the port the host was configured with (none: https's own).
        { "https://api.korv.test:8443/pay?t={{token}}", "https://api.korv.test:8443/pay?t=" },
        { "https://api.korv.test:443/pay?t={{token}}", "https://api.korv.test:443/pay?t=tok-1" },
        { "https://pay.korv.test:8443/p?t={{token}}", "https://pay.korv.test:8443/p?t=tok-1" },
        { "https://pay.korv.test/p?t={{token}}", "https://pay.korv.test/p?t=" },
        { "https://pay.korv.test:9443/p?t={{token}}", "https://pay.korv.test:9443/p?t=" },
        // A TCP host is no web site.
        { "https://tcp.korv.test:7000/p?t={{token}}", "https://tcp.korv.test:7000/p?t=" },
        { "https://tcp.korv.test/p?t={{token}}", "https://tcp.korv.test/p?t=" },
    };
    // activeHosts() gives access to the shared list itself, so a copy is kept for putting it back.
    // The entry with port 8443 admits that port alone: pay.korv.test without a port, or with 9443,
    // gets no token.
    const QStringList savedActive = activeHosts();
    activeHosts() << QStringLiteral("https://pay.korv.test:8443")
                  << QStringLiteral("tcp://tcp.korv.test:7000");
    for (const auto &[link, filled] : rows)
        EXPECT_EQ(fillLinkPlaceholders(link), filled) << link.toStdString();
    activeHosts() = savedActive;
    RemoteConfig::resetForTests();
}

} // namespace
