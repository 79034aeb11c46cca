#pragma once

// The account models against a fake host on loopback: secure storage in
// memory, a settings file in a temporary folder, the controller talking to
// a simulated tunnel host, a recording dialog presenter, and the account
// store of the fake service.
#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "app/app_graph.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/dialog_presenter.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/analytics_sink.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "tests/api/discovery_fixture.h"
#include "tests/core/keychain_doubles.h"
#include "tests/fake_service/account_store.h"
#include "tests/support/recorded_analytics.h"
#include "tests/support/task_wait.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

// Records every dialog it is asked for and closes each after a short while.
class RecordingPresenter final : public DialogPresenter
{
public:
    QCoro::Task<QVariant> showMessage(Message message) override
    {
        shown.append(message);
        co_await QCoro::sleepFor(std::chrono::milliseconds(closeAfterMs));
        co_return QVariant(true);
    }
    bool canPresent() const override { return true; }

    QList<Message> shown;
    int closeAfterMs = 20;
};

class AccountFixture : public DiscoveryFixture
{
protected:
    static constexpr auto kAliceToken = "tok-alice";

    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        GuardedZone::setHandler([this](std::exception_ptr e) { escaped << TracedException::textOf(e); });
        FakeAccountStore::reset();
        api().clearFetchTimes();
        api().inFlight().clear();
        registerAnalytics(std::make_unique<EventNamesSink>(events));
        auto &registry = ServiceRegistry::instance();
        registry.setAllowReassignment(true);
        // The app's own collaborators, on the fake host below.
        buildAppGraph(AppBoundaries {}, nullptr);
        keychain = std::make_shared<ScriptedKeychain>();
        registry.registerInstance(new SecureStorage(keychain));
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json")));
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        setAppContextReady(true);

        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        vpn = std::make_unique<VpnModel>();
        vpn->setHelperModeForTests(true);
        VpnModel::Timing fast;
        fast.statusPollInterval = std::chrono::milliseconds(2);
        vpn->setTiming(fast);
        VpnModel::Backends backends;
        backends.readSetting = [](const QString &) -> std::optional<QVariant> { return std::nullopt; };
        backends.writeSetting = [](const QString &, const QVariant &) {};
        backends.analyticsDefaults = [] { return QVariantMap(); };
        backends.setAnalyticsDefaults = [](const QVariantMap &) {};
        vpn->setBackends(backends);

        DialogPresenter::install(&presenter);
        addAlice();
        makeModels();
    }

    void TearDown() override
    {
        // Let detached work of the models run out before they go.
        settle(30);
        users.reset();
        access.reset();
        vpn.reset();
        tunnel.reset();
        settle(10);
        MethodChannel(QString::fromLatin1(VpnModel::kChannelName)).setMethodCallHandler({});
        DialogPresenter::install(nullptr);
        registerAnalytics(nullptr);
        api().clearFetchTimes();
        api().inFlight().clear();
        FakeAccountStore::reset();
        GuardedZone::setHandler({});
        EXPECT_TRUE(escaped.isEmpty()) << escaped.join(QLatin1Char('\n')).toStdString();
        DiscoveryFixture::TearDown();
    }

    // A fresh pair of models, as a new root view (or a new launch) makes them.
    void makeModels()
    {
        access.reset();
        users.reset();
        users = std::make_unique<UserModel>(&api(), prefs.get(), vpn.get());
        access = std::make_unique<AccessModel>(&api());
        users->setAccessModel(access.get());
        access->setUserModel(users.get());
        access->setRootContextLive([this] { return contextLive; });
        UserModel::Hooks hooks;
        hooks.rootContextLive = [this] { return contextLive; };
        hooks.clearPerUserLists = [this] { ++perUserClears; };
        hooks.refreshCheckInStatus = [this] { ++checkInRefreshes; };
        hooks.userKindChanged = [this](const QString &kind) { kindChanges << kind; };
        hooks.returnHome = [this] { ++wentHome; };
        users->setHooks(hooks);
        UserModel::Timing timing;
        timing.sessionFollowUpDelay = std::chrono::milliseconds(5);
        users->setTiming(timing);
        users->setAnalytics(&analytics);
        QObject::connect(users.get(), &UserModel::changed, [this] { ++userNotifications; });
        QObject::connect(access.get(), &AccessModel::changed, [this] { ++accessNotifications; });
        // The controller reads the user it sends to the tunnel from the model.
        VpnModel::RootContext context;
        // Guarded: the next pair's constructor reaches this before it is replaced.
        QPointer<UserModel> model(users.get());
        context.currentUser = [model]() -> std::optional<VpnModel::RootContext::UserInfo> {
            if (!model || !model->user())
                return std::nullopt;
            return VpnModel::RootContext::UserInfo { model->user()->token, model->user()->uid,
                model->user()->name };
        };
        context.selectedNode = [] { return std::optional<QVariantMap>(); };
        vpn->setRootContext(context);
        run(users->storedUserLoad());
    }

    void addAlice()
    {
        FakeAccount alice;
        alice.uid = QStringLiteral("1001");
        alice.name = QStringLiteral("alice");
        alice.email = QStringLiteral("alice@example.invalid");
        alice.end = QStringLiteral("2099-01-01 00:00:00");
        alice.flow = 5e9;
        alice.init = QStringLiteral("2025-01-01 00:00:00");
        alice.oid = QStringLiteral("o-1");
        FakeAccountStore::instance().addAccount(alice);
        aliceTid = FakeAccountStore::instance().addToken(alice.uid, QString::fromLatin1(kAliceToken));
    }

    // Signs alice in the way a sign-in ends: a refresh with her token.
    void signInAlice()
    {
        UserRefreshOptions options;
        options.token = QString::fromLatin1(kAliceToken);
        run(users->refreshUser(options));
        ASSERT_TRUE(users->isSignedIn());
    }

    template <class T> static T run(QCoro::Task<T> task)
    {
        return waitOrThrow(std::move(task), std::chrono::seconds(20));
    }
    static void run(QCoro::Task<> task) { waitOrThrow(std::move(task), std::chrono::seconds(20)); }

    static ApiService &api() { return ApiService::instance(); }
    qsizetype requestsTo(const QString &path) const { return host->requestsTo(path).size(); }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedKeychain> keychain;
    std::unique_ptr<PrefsStore> prefs;
    FakeHost *host = nullptr;
    std::unique_ptr<SimulatedTunnelHost> tunnel;
    std::unique_ptr<VpnModel> vpn;
    std::unique_ptr<UserModel> users;
    std::unique_ptr<AccessModel> access;
    AnalyticsService analytics;
    RecordingPresenter presenter;
    qint64 aliceTid = 0;
    bool contextLive = true;
    int perUserClears = 0;
    int checkInRefreshes = 0;
    int wentHome = 0;
    int userNotifications = 0;
    int accessNotifications = 0;
    QStringList kindChanges;
    QStringList events;
    QStringList escaped;
};
