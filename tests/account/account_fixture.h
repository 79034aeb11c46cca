#pragma once

// The account models against a fake host on loopback: secure storage in
// memory, a settings file in a temporary folder, the controller talking to
// a simulated tunnel host, a recording dialog presenter, a root router on
// screen (the app's graph tells the models of it), and the account store of
// the fake service.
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
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"
#include "platform/router_navigator_key.h"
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

// A page that is a bare object under a view name, and a route showing one
// named as the route: enough for tests that follow where a router goes.
inline auto plainPage(const QString &view)
{
    return [view](Router &, const RouteState &) { return RoutePage { view, new QObject }; };
}

inline RouterRoute plainRoute(const QString &path, const QString &name)
{
    RouterRoute r;
    r.path = path;
    r.name = name;
    r.builder = plainPage(name);
    return r;
}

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
        showRootRouter();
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
        rootNavigatorKey().unbind(rootRouter.get());
        rootRouter.reset();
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

    // A root view's router on screen at home, bound as the root view binds
    // its own: the models' dialogs and their way home go through it.
    void showRootRouter()
    {
        Router::Options options;
        RouterRoute home = plainRoute(QStringLiteral("/"), QStringLiteral("home"));
        home.children = { plainRoute(QStringLiteral("store"), QStringLiteral("store")) };
        options.routes = { plainRoute(QStringLiteral("/init"), QStringLiteral("init")),
            RouterRoute::shell(plainPage(QStringLiteral("shell")), { home }) };
        options.errorBuilder = plainPage(QStringLiteral("error"));
        rootRouter = std::make_unique<Router>(options);
        rootRouter->setMounted(true);
        rootRouter->start();
        rootRouter->go(QStringLiteral("/"));
        rootNavigatorKey().bind(rootRouter.get(), rootRouter->rootNavigator());
    }

    // The root view leaves the screen (false) or comes back (true), whichever
    // router it draws.
    void setRootViewShown(bool shown)
    {
        NavigatorKey &key = rootNavigatorKey();
        if (!shown && key.currentRouter()) {
            m_hiddenRouter = key.currentRouter();
            m_hiddenNavigator = key.currentNavigator();
            key.unbind(m_hiddenRouter);
        } else if (shown && m_hiddenRouter) {
            key.bind(m_hiddenRouter, m_hiddenNavigator);
            m_hiddenRouter = nullptr;
        }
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
        QObject::connect(users.get(), &UserModel::perUserListsCleared, [this] { ++perUserClears; });
        QObject::connect(users.get(), &UserModel::checkInStatusRefreshAsked, [this] { ++checkInRefreshes; });
        QObject::connect(
            users.get(), &UserModel::userKindChanged, [this](const QString &kind) { kindChanges << kind; });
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

    // Signs alice in the way a sign-in ends: a refresh with her token, and
    // the check-in status fetch the new user starts, landed.
    void signInAlice()
    {
        UserRefreshOptions options;
        options.token = QString::fromLatin1(kAliceToken);
        run(users->refreshUser(options));
        ASSERT_TRUE(users->isSignedIn());
        ASSERT_TRUE(checkInStatusLanded());
    }
    // The check-in status fetch a new user starts has its answer.
    static bool checkInStatusLanded()
    {
        return waitUntil([] { return !api().inFlight().value(QStringLiteral("checkin_stat")); }, 5000);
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
    std::unique_ptr<Router> rootRouter;
    QPointer<Router> m_hiddenRouter;
    QPointer<RouterNavigator> m_hiddenNavigator;
    int perUserClears = 0;
    int checkInRefreshes = 0;
    int userNotifications = 0;
    int accessNotifications = 0;
    QStringList kindChanges;
    QStringList events;
    QStringList escaped;
};
