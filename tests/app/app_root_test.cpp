/*
 * Checks how the app's root state connects the services around it: links from other processes, the
 * signed-in user's token and view, refusals of the remote texts, menus and the simulated tunnel
 * notice. Links travel over a real local socket to the link source, wait in the root state until
 * the router is ready, and then reach a handler. The user tests set a user on the root's user
 * model and read the effect elsewhere. Router readiness, the app graph, the current locale model
 * and the configuration are shared by the whole process, so tests reset what they depend on before
 * building a root state.
 */
#include "api/api_user_token.h"
#include "api/config_consts.h"
#include "app/app_graph.h"
#include "app/app_root.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "core/user.h"
#include "platform/app_link_source.h"
#include "platform/router_ready.h"
#include "platform/simulated_tunnel_host.h"
#include "platform/traced_exception.h"
#include "shell/routes/remote_menus.h"
#include "tests/support/qml_harness.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

// Joins a listening link source to a started root state and records in `handled` what the link
// handler receives. The router is left not ready, so each test decides when links may pass by
// calling routerReady().complete().
class AppRootLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Readiness outlives a test. Left complete by an earlier one, it would let links through
        // at once and the queueing test would find nothing pending.
        routerReady().resetForTests();
        buildAppGraph(AppBoundaries {}, nullptr);
        // A random name keeps the sockets of different tests and parallel runs apart. Id128 writes
        // 32 hex digits without braces or dashes, so the name is 14 + 32 = 46 characters, short
        // enough for a socket path.
        source = new AppLinkSource(
            QStringLiteral("korvinet-test-") + QUuid::createUuid().toString(QUuid::Id128));
        ASSERT_TRUE(source->listen());
        state = std::make_unique<AppRootState>();
        // The source and the handler are both in place before start(), so no link can arrive
        // without somewhere to go.
        state->setAppLinkSource(source);
        state->setLinkHandler([this](const QString &link) { handled << link; });
        state->start();
    }
    void TearDown() override
    {
        // The state holds a plain pointer to the source, so it must go before the source is
        // deleted.
        state.reset();
        delete source;
        routerReady().resetForTests();
        // Runs events still queued by this test, so that they don't fire during the next one.
        QCoreApplication::processEvents();
    }
    void send(const QString &link)
    {
        // waitFor() spins the event loop, which lets the source on this same thread accept the
        // connection. A failed assertion returns from send() only; the test itself goes on to its
        // next check.
        ASSERT_TRUE(QCoro::waitFor(AppLinkSource::sendToRunningInstance(link, source->serverName())));
    }

    // Owned by the fixture: made in SetUp() and deleted in TearDown().
    AppLinkSource *source = nullptr;
    std::unique_ptr<AppRootState> state;
    QStringList handled;
};

TEST_F(AppRootLinks, LinksWaitForTheRouterAndKeepTheirOrder)
{
    EXPECT_EQ(state->router()->location(), "/init");
    send("korvinet://open/store?type=vip");
    send("korvinet://open/share");
    // A finished send doesn't prove that the receiver has read the link, so the arrival is polled
    // for.
    ASSERT_TRUE(waitUntil([this] { return state->pendingLinks().size() == 2; }, 3000));
    EXPECT_TRUE(handled.isEmpty());

    routerReady().complete();
    // Checked without waiting: complete() has to hand over the queued links before it returns,
    // oldest first.
    EXPECT_EQ(handled, QStringList({ "korvinet://open/store?type=vip", "korvinet://open/share" }));

    // Once ready, a link goes straight through.
    send("korvinet://open/faq");
    ASSERT_TRUE(waitUntil([this] { return handled.size() == 3; }, 3000));
    EXPECT_TRUE(state->pendingLinks().isEmpty());

    // A send started now and awaited later keeps its own texts.
    auto sending = AppLinkSource::sendToRunningInstance(
        QStringLiteral("korvinet://open/help") + QString(64, QLatin1Char('x')), source->serverName());
    // The link text was a temporary that died with the statement above, so the task must hold its
    // own copy by now.
    EXPECT_TRUE(QCoro::waitFor(std::move(sending)));
    ASSERT_TRUE(waitUntil([this] { return handled.size() == 4; }, 3000));
    EXPECT_EQ(handled.last(), QStringLiteral("korvinet://open/help") + QString(64, QLatin1Char('x')));
}

TEST_F(AppRootLinks, SecondStartHandsItsLinkOver)
{
    routerReady().complete();
    EXPECT_TRUE(AppLinkSource::handOffNow("korvinet://launch/nodes?type=vip", source->serverName()));
    ASSERT_TRUE(waitUntil([this] { return handled.size() == 1; }, 3000));
    EXPECT_EQ(handled.first(), "korvinet://launch/nodes?type=vip");
    EXPECT_FALSE(AppLinkSource::handOffNow("korvinet://x", "korvinet-test-nobody-listens"));
}

TEST_F(AppRootLinks, APlainSecondStartWakesTheRunningOneWithoutALink)
{
    routerReady().complete();
    int wakeUps = 0;
    QObject::connect(source, &AppLinkSource::activationRequested, source, [&wakeUps] { ++wakeUps; });
    // Without a link the hand-off still succeeds, but comes out as activationRequested and not as
    // an empty link in the handler.
    EXPECT_TRUE(AppLinkSource::handOffNow(QString(), source->serverName()));
    ASSERT_TRUE(waitUntil([&wakeUps] { return wakeUps == 1; }, 3000));
    EXPECT_TRUE(handled.isEmpty());
    // A link wakes through its own signal, not as a second wake-up.
    EXPECT_TRUE(AppLinkSource::handOffNow("korvinet://open/faq", source->serverName()));
    ASSERT_TRUE(waitUntil([this] { return handled.size() == 1; }, 3000));
    EXPECT_EQ(wakeUps, 1);
}

TEST_F(AppRootLinks, NoRunningInstanceMeansNoHandOff)
{
    EXPECT_FALSE(
        QCoro::waitFor(AppLinkSource::sendToRunningInstance("korvinet://x", "korvinet-test-nobody-listens")));
}

// A second instance must not take the socket of a running one; a socket
// file nobody answers on is taken over.
TEST_F(AppRootLinks, OnlyAStaleSocketIsTakenOver)
{
    {
        // Uses the name the fixture already listens on. The inner scope destroys this source
        // before the next link is sent, so the test also covers that its destructor leaves the
        // running one's socket in place.
        AppLinkSource second(source->serverName());
        EXPECT_FALSE(second.listen());
    }
    routerReady().complete();
    send("korvinet://open/store");
    ASSERT_TRUE(waitUntil([this] { return handled.size() == 1; }, 3000));

    const QString staleName = QStringLiteral("korvinet-test-") + QUuid::createUuid().toString(QUuid::Id128);
    // This must be the path listen() uses for staleName. If they differed, the heir would find no
    // file and the test would pass without any takeover.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + staleName);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Strictly less, so the zeroed address keeps at least one terminating zero after the path.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd); // bound, never listened: what a crash leaves behind
    AppLinkSource heir(staleName);
    EXPECT_TRUE(heir.listen());
    EXPECT_TRUE(heir.isListening());
}

TEST(AppRoot, LinkFromTheCommandLine)
{
    EXPECT_EQ(AppLinkSource::linkFromArguments({ "korvinet", "--lang=en", "korvinet://open/store" }),
        std::optional<QString>("korvinet://open/store"));
    // A leading slash is enough for a link, while the bare word below gives nullopt, not an empty
    // link.
    EXPECT_EQ(AppLinkSource::linkFromArguments({ "korvinet", "/store" }), std::optional<QString>("/store"));
    EXPECT_EQ(AppLinkSource::linkFromArguments({ "korvinet", "--lang=en", "stray" }), std::nullopt);
}

TEST(AppRoot, ModelsAreMadeOnceAndKeptWithTheRouter)
{
    routerReady().resetForTests();
    buildAppGraph(AppBoundaries {}, nullptr);
    AppRootState state;
    Router *router = state.router();
    UserModel *user = state.userModel();
    EXPECT_EQ(state.userModel(), user);
    EXPECT_NE(state.nodeModel(), nullptr);
    EXPECT_EQ(state.storeModel(), state.storeModel());
    EXPECT_FALSE(state.storeModel()->loading);
    EXPECT_FALSE(state.storeModel()->paying);
    EXPECT_TRUE(state.accessModel()->enabledAccess.isEmpty());
    EXPECT_EQ(state.router(), router);
    EXPECT_EQ(AppRootState::current(), &state);
}

} // namespace

// While mounted, the root view's signed-in user is who discovery and the
// configuration fetch speak for; once closed, nobody.
TEST(AppRoot, ApiCallsCarryTheSignedInUsersToken)
{
    routerReady().resetForTests();
    buildAppGraph(AppBoundaries {}, nullptr);
    auto state = std::make_unique<AppRootState>();
    state->start();
    // Nobody signed in reads as an empty string here, whereas the node model's user view gives
    // nullopt for its token.
    EXPECT_EQ(apiUserToken(), QString());
    User user;
    user.token = QStringLiteral("t-1001");
    state->userModel()->setUser(user);
    EXPECT_EQ(apiUserToken(), QStringLiteral("t-1001"));
    state->userModel()->setUser(std::nullopt);
    EXPECT_EQ(apiUserToken(), QString());
    // Signs in again first, so that the empty token afterwards comes from close() and not from the
    // earlier sign-out.
    state->userModel()->setUser(user);
    state->close();
    EXPECT_EQ(apiUserToken(), QString());
    state.reset();
    EXPECT_EQ(apiUserToken(), QString());
}

// The region choice reads the root view's user: nobody, then the signed-in
// user's tier, roles and token.
TEST(AppRoot, NodeModelSeesTheSignedInUser)
{
    routerReady().resetForTests();
    buildAppGraph(AppBoundaries {}, nullptr);
    auto state = std::make_unique<AppRootState>();
    // Held by reference across the sign-in: the same view must answer for the new user without
    // being fetched again.
    const NodeUserView &view = state->nodeModel()->userView();
    // Stops the test before an empty callable is called below.
    ASSERT_TRUE(view.userType && view.hasRole && view.isSignedIn && view.token && view.userKind);
    EXPECT_EQ(view.userType(), std::nullopt);
    EXPECT_FALSE(view.isSignedIn());
    EXPECT_EQ(view.token(), std::nullopt);

    User user;
    user.uid = QStringLiteral("1001");
    user.name = QStringLiteral("alice");
    user.token = QStringLiteral("t-1001");
    user.type = QStringLiteral("vip");
    user.roles = { QStringLiteral("admin") };
    user.data = QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } };
    state->userModel()->setUser(user);
    EXPECT_EQ(view.userType(), QStringLiteral("vip"));
    EXPECT_TRUE(view.hasRole(QStringLiteral("admin")));
    EXPECT_TRUE(view.isSignedIn());
    EXPECT_EQ(view.token(), QStringLiteral("t-1001"));
    EXPECT_EQ(view.userKind(), state->userModel()->userKind());
    state.reset();
}

// A refusal of the remote texts ends a signed-in session through the user
// model while the root view is mounted; otherwise the caller hears of it.
TEST(AppRoot, RemoteTextRefusalsReachTheSessionEnd)
{
    routerReady().resetForTests();
    buildAppGraph(AppBoundaries {}, nullptr);
    auto state = std::make_unique<AppRootState>();
    state->start();
    QStringList errors;
    const auto onError = [&](std::exception_ptr e) { errors << TracedException::textOf(e); };
    const auto refusal
        = [] { return std::make_exception_ptr(TracedException(QStringLiteral("invalid token"))); };

    // The callback's count tells the two paths apart: 1 with nobody signed in, still 1 when the
    // session end takes the refusal, 2 after close().
    LocaleModel::instance().handleError(refusal(), onError);
    EXPECT_EQ(errors.size(), 1) << "nobody signed in";

    User user;
    user.uid = QStringLiteral("1001");
    user.name = QStringLiteral("alice");
    user.token = QStringLiteral("t-1001");
    user.data = QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } };
    state->userModel()->setUser(user);
    LocaleModel::instance().handleError(refusal(), onError);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(state->userModel()->sessionDialogShown());

    state->close();
    LocaleModel::instance().handleError(refusal(), onError);
    EXPECT_EQ(errors.size(), 2) << "a closed root view takes nothing";
    state.reset();
}

// Menu audiences are decided at load time: the root view's user model
// reloads the menus when the user kind changes.
TEST(AppRoot, ANewUserKindReloadsTheMenus)
{
    TestAppGraph graph;
    graph.build();
    resetRemoteMenusForTests();
    const QString key = remoteMenuConfigKey(RemoteMenu::Side);
    // Setting the configuration loads nothing by itself; the default menu is expected until the
    // user kind changes.
    ConfigConsts::set(key, QStringLiteral(R"([{"route":"faq"},{"route":"about"}])"));
    auto state = std::make_unique<AppRootState>();
    const QVariantList before = remoteMenu(RemoteMenu::Side);
    EXPECT_EQ(before, defaultSideMenu()) << "not loaded yet";

    User user;
    user.uid = QStringLiteral("1001");
    user.name = QStringLiteral("alice");
    user.token = QStringLiteral("t-1001");
    user.type = QStringLiteral("vip");
    user.data = QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") } };
    state->userModel()->setUser(user);
    EXPECT_TRUE(waitUntil([&] { return remoteMenu(RemoteMenu::Side) != before; }, 2000))
        << "the kind's change loaded the configured menu";
    state->userModel()->setUser(std::nullopt);
    state.reset();
    // The configuration value and the loaded menus outlive this test, so both are cleared.
    ConfigConsts::remove(key);
    resetRemoteMenusForTests();
}

// The notice of the simulated tunnel is there exactly while the simulated
// host answers, and follows the language.
TEST(AppRoot, SimulationNoticeOnlyWithTheSimulatedHostInTheCurrentLanguage)
{
    LocaleModel *previous = &LocaleModel::instance();
    LocaleModel model(nullptr, nullptr, QStringLiteral("en_US"));
    // The model is passed as a parameter, which the coroutine frame keeps, so the task doesn't
    // depend on the lambda's lifetime.
    QCoro::waitFor([](LocaleModel *m) -> QCoro::Task<> { co_await m->ready(); }(&model));
    LocaleModel::setInstance(&model);
    routerReady().resetForTests();
    // A host left by another test would make the first half see a simulated tunnel.
    SimulatedTunnelHost::removeAppHostForTests();
    buildAppGraph(AppBoundaries {}, nullptr);

    {
        // The scope ends this root view before the host is installed; the second half builds a new
        // one to see it.
        QmlHarness harness;
        QObject *view = harness.create(QStringLiteral("AppRoot"));
        ASSERT_NE(view, nullptr) << harness.lastErrors().toStdString();
        auto *root = view->property("rootState").value<AppRootState *>();
        EXPECT_FALSE(root->tunnelSimulated());
        EXPECT_EQ(root->simulationNotice(), QString());
        EXPECT_FALSE(view->findChild<QQuickItem *>(QStringLiteral("simulatedTunnelBanner"))->isVisible());
    }

    SimulatedTunnelHost::installForApp(QString::fromLatin1(VpnModel::kChannelName));
    {
        routerReady().resetForTests();
        QmlHarness harness;
        QObject *view = harness.create(QStringLiteral("AppRoot"));
        ASSERT_NE(view, nullptr) << harness.lastErrors().toStdString();
        auto *root = view->property("rootState").value<AppRootState *>();
        auto *banner = view->findChild<QQuickItem *>(QStringLiteral("simulatedTunnelBanner"));
        auto *text = banner->findChild<QQuickItem *>(QStringLiteral("simulatedTunnelText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(
            text->property("text").toString(), QStringLiteral("Simulated tunnel: no traffic is protected"));
        // Both the state's notice and the text on screen must change in the existing view, before
        // switchLanguage() returns.
        model.switchLanguage(QStringLiteral("zh_hans"));
        EXPECT_EQ(root->simulationNotice(), QStringLiteral("模拟隧道：流量未受保护"));
        EXPECT_EQ(text->property("text").toString(), QStringLiteral("模拟隧道：流量未受保护"));
        model.switchLanguage(QStringLiteral("en"));
    }

    SimulatedTunnelHost::removeAppHostForTests();
    routerReady().resetForTests();
    // The model is a local of this test, so the earlier instance must be current again before it
    // is destroyed.
    LocaleModel::setInstance(previous);
}
