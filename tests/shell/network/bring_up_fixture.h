#pragma once

// A mounted root view over fake API hosts on loopback, with a settings store
// of its own, short waits and the hooks of later work recorded.
#include "account/user_model.h"
#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "api/server_discovery.h"
#include "app/app_graph.h"
#include "app/app_root.h"
#include "app/feature_wiring.h"
#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "core/app_values.h"
#include "core/prefs_store.h"
#include "platform/builtin_config.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/network_connectivity.h"
#include "platform/router.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/network/network_bring_up.h"
#include "shell/routes/root_models.h"
#include "tests/api/recording_host_effects.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_service.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

class BringUpFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        GuardedZone::setHandler([this](std::exception_ptr e) { escaped << TracedException::textOf(e); });
        resetAll();
        auto recording = std::make_unique<RecordingHostEffects>();
        effects = recording.get();
        setHostEffects(std::move(recording));
        for (int i = 0; i < 2; ++i)
            fake.addHost();
        ServiceRegistry::instance().resetForTests();
        // Without start-up no service is registered and the process-wide one
        // answers: no fetch time of an earlier test may hold a refresh back.
        ApiService::instance().clearFetchTimes();
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json"))).release();
        ServiceRegistry::instance().registerInstance<PrefsStore>(prefs);
        // The app's graph, on the fake hosts alone.
        AppBoundaries boundaries;
        boundaries.configOverrides
            = { { QStringLiteral("default_hub_hosts"),
                    QJsonArray { fake.hosts().at(0)->httpBase(), fake.hosts().at(1)->httpBase() } },
                  { QStringLiteral("default_needle_urls"), QJsonArray() },
                  { QStringLiteral("channel_default_hubs"), QJsonObject() } };
        // A notification service answers, so no notice holds the init page.
        notifications = NotificationBusThread::start();
        ASSERT_TRUE(notifications) << PrivateSessionBus::lastError().toStdString();
        boundaries.notificationBus = notifications->connect(QStringLiteral("bring-up"));
        boundaries.connectivity = &connectivity;
        buildAppGraph(boundaries, nullptr);
        NetworkBringUp::Timing fast;
        fast.connectivityPause = std::chrono::milliseconds(5);
        fast.contextPoll = std::chrono::milliseconds(5);
        fast.consentDelay = std::chrono::milliseconds(5);
        fast.retryInterval = std::chrono::milliseconds(50);
        NetworkBringUp::timing() = fast;
        root = std::make_unique<AppRootState>();
        root->router()->setMounted(true);
        root->router()->start();
    }
    void TearDown() override
    {
        // The test's answer may read its own locals.
        connectivity.answer = {};
        closeDialogs();
        QTest::qWait(50);
        root.reset();
        FakeAccountStore::reset();
        resetAll();
        setHostEffects(nullptr);
        BuiltinConfig::resetOverrides();
        ServiceRegistry::instance().resetForTests();
        Clock::resetForTests();
        GuardedZone::setHandler({});
        qputenv("HOME", oldHome);
        EXPECT_TRUE(escaped.isEmpty()) << escaped.join(QLatin1Char('\n')).toStdString();
    }
    static void resetAll()
    {
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        RemoteConfig::resetForTests();
        AppValues::resetForTests();
        ServerDiscovery::resetForTests();
        NetworkBringUp::resetForTests();
        routerReady().resetForTests();
        // The ads of an earlier test's configuration, its open ad slots
        // and shown ads would decide this test's picks.
        AdService::resetForTests();
        AdOverlay::instance().clearForTests();
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        AppValues::setInstallChannel(QStringLiteral("korvinet"));
        ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(400), std::chrono::milliseconds(700));
    }

    // The states of the open dialogs, bottom first.
    QList<QObject *> dialogs() const
    {
        QList<QObject *> states;
        for (QObject *entry : root->router()->rootNavigator()->dialogs())
            states << entry->property("state").value<QObject *>();
        return states;
    }
    // The class names of the open dialogs' states.
    QStringList dialogKinds() const
    {
        QStringList kinds;
        for (QObject *state : dialogs())
            kinds << QString::fromLatin1(state ? state->metaObject()->className() : "none");
        return kinds;
    }
    void closeDialogs()
    {
        while (DialogHost::instance().openCount() > 0)
            DialogHost::instance().popTop();
        settle(10);
    }
    int pings() const
    {
        int n = 0;
        for (FakeHost *host : fake.hosts())
            n += host->requestsTo(QStringLiteral("/api/v3/ping")).size();
        return n;
    }
    int configRequests() const
    {
        int n = 0;
        for (FakeHost *host : fake.hosts())
            n += host->requestsTo(QStringLiteral("/api/v3/configurations")).size();
        return n;
    }
    void agree() { waitOrThrow(prefs->setBool(QStringLiteral("privacyPolicyAgreed"), true)); }
    // An account "1001" on the fake service, signed in on the root view's
    // user the way a sign-in ends: a refresh with its token.
    void signInAccount()
    {
        FakeAccount account;
        account.uid = QStringLiteral("1001");
        account.name = QStringLiteral("alice");
        account.email = QStringLiteral("alice@example.invalid");
        account.end = QStringLiteral("2099-01-01 00:00:00");
        account.flow = 5e9;
        account.init = QStringLiteral("2025-01-01 00:00:00");
        FakeAccountStore::instance().addAccount(account);
        FakeAccountStore::instance().addToken(account.uid, QStringLiteral("tok-alice"));
        UserRefreshOptions signIn;
        signIn.token = QStringLiteral("tok-alice");
        waitOrThrow(rootModels().user->refreshUser(signIn), std::chrono::seconds(10));
        ASSERT_TRUE(rootModels().user->isSignedIn());
    }

    QTemporaryDir dir;
    QByteArray oldHome;
    FakeService fake;
    // The host's network as a test scripts it (connected unless told).
    ScriptedConnectivity connectivity;
    RecordingHostEffects *effects = nullptr;
    PrefsStore *prefs = nullptr;
    std::unique_ptr<AppRootState> root;
    QStringList escaped;
    std::unique_ptr<NotificationBusThread> notifications;
};
