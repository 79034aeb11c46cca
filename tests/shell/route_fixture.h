/*
 * Gives route tests a running router on the app's real route table, with the outside world
 * replaced by recorders. Set-up first installs the process-wide test doubles, then builds the
 * app's services on them, and starts and binds the router last. Tear-down closes dialogs, detaches
 * the globals from the router and the fixture's members before those are destroyed, and finally
 * fails the test if an exception escaped into the guarded zone.
 */
#pragma once

#include "api/config_consts.h"
#include "app/app_graph.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/analytics_memory_sink.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "platform/url_launcher.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/routes/open_route.h"
#include "shell/routes/route_table.h"
#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// Records what would leave the program; answers scheme look-ups from a set,
// optionally after a pause.
class RecordingLauncher final : public UrlLauncher
{
public:
    // Opens nothing: the address is noted and the preset answer returned, so a test can play a
    // failed launch by setting answer to false.
    bool launch(const QUrl &url) override
    {
        launched << url;
        return answer;
    }
    // The scheme is taken by value because the coroutine may suspend, and a reference could
    // outlive the caller's string.
    QCoro::Task<bool> hasSchemeHandler(QString scheme) override
    {
        // Counted before the pause, so a test can see that a look-up has begun while its answer is
        // still pending.
        ++lookups;
        if (lookupDelay.count() > 0)
            co_await QCoro::sleepFor(lookupDelay);
        co_return handlers.contains(scheme);
    }
    QList<QUrl> launched;
    QSet<QString> handlers;
    bool answer = true;
    int lookups = 0;
    std::chrono::milliseconds lookupDelay { 0 };
};

// A mounted router over the app's route table (start-up done, nobody
// signed in), bound as the root navigator, with dialogs as its routes, a
// recording launcher, analytics in memory and a settings file.
class RouteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the rest, so exceptions reported during set-up are collected too.
        GuardedZone::setHandler([this](std::exception_ptr e) { escaped << TracedException::textOf(e); });
        ConfigConsts::resetForTests();
        auto &registry = ServiceRegistry::instance();
        registry.resetForTests();
        // A language model of the test's own, holding none of its services.
        previousLocale = &LocaleModel::instance();
        locale = std::make_unique<LocaleModel>(nullptr, nullptr, QStringLiteral("en_US"));
        LocaleModel::setInstance(locale.get());
        registry.setAllowReassignment(true);
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // The plain pointer is taken before the sink is moved into the service, since the
        // unique_ptr is empty afterwards.
        events = sink.get();
        registry.registerInstance(new AnalyticsService(std::move(sink)));
        // The fixture gives up ownership here; its prefs member is just a way to reach the store
        // and is not deleted by it.
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json"))).release();
        registry.registerInstance<PrefsStore>(prefs);
        UrlLauncher::setInstance(&launcher);
        // The app's own collaborators, on these services.
        buildAppGraph(AppBoundaries {}, nullptr);

        RouteEnv env;
        env.startupCompleted = [] { return true; };
        // Reads the member through this at each call, so a test can change signedIn after set-up
        // and the next guard check sees it.
        env.isSignedIn = [this] { return signedIn; };
        Router::Options options;
        options.routes = appRoutes(env);
        // env is copied into the lambda because the local one is gone when set-up returns, long
        // before the router calls back.
        options.redirect = [env](Router &r, const RouteState &s) { return initGuardRedirect(env, r, s); };
        options.errorBuilder = [env](Router &r, const RouteState &) { return notFoundPage(env, r); };
        router = std::make_unique<Router>(options);
        router->setMounted(true);
        router->start();
        rootNavigatorKey().bind(router.get(), router->rootNavigator());
        shellNavigatorKey().bind(router.get(), router->shellNavigator());
        DialogHost::setRouter(router.get());
    }
    void TearDown() override
    {
        // Dialogs are closed while the router is still alive and attached, and the short settle
        // lets work started by closing them finish.
        while (DialogHost::instance().openCount() > 0)
            DialogHost::instance().popTop();
        ::settle(20);
        // The dialog host and both navigator keys are process-wide, so they let go of the router
        // before it is destroyed.
        DialogHost::setRouter(nullptr);
        rootNavigatorKey().unbind(router.get());
        shellNavigatorKey().unbind(router.get());
        router.reset();
        UrlLauncher::setInstance(nullptr);
        // The earlier model is put back before this one is deleted, so the global pointer doesn't
        // dangle.
        LocaleModel::setInstance(previousLocale);
        locale.reset();
        ServiceRegistry::instance().resetForTests();
        ConfigConsts::resetForTests();
        // Runs what is still queued while the handler is in place, so a late exception still lands
        // in escaped.
        QCoreApplication::processEvents();
        // The handler captures this fixture and must be gone before the fixture is.
        GuardedZone::setHandler({});
        EXPECT_TRUE(escaped.isEmpty()) << escaped.join(QLatin1Char('\n')).toStdString();
    }

    QString location() const { return router->location(); }
    // An invalid variant when there is no current page, which looks the same as a page without an
    // extra.
    QVariant extra() const
    {
        RouterEntry *page = router->currentPage();
        return page ? page->routeState().extra : QVariant();
    }
    int depth() const { return router->shellNavigator()->depth(); }
    // Null both when nothing is open and when the top entry is an ordinary page.
    RouterEntry *topDialog() const
    {
        RouterEntry *top = router->topEntry();
        return top && top->isDialog() ? top : nullptr;
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : events->events)
            names << event.name;
        return names;
    }

    QTemporaryDir dir;
    LocaleModel *previousLocale = nullptr;
    std::unique_ptr<LocaleModel> locale;
    AnalyticsMemorySink *events = nullptr;
    PrefsStore *prefs = nullptr;
    RecordingLauncher launcher;
    std::unique_ptr<Router> router;
    bool signedIn = false;
    QStringList escaped;
};
