/*
 * Drives the home page's connect control against a simulated tunnel and a fake service, and checks
 * what a press does to the tunnel, the shown state, the analytics events and the dialogs. One
 * fixture plugs in the tunnel, an in-memory event sink and a fast-polling VPN model, then builds
 * the home page state on them. A second fixture adds a record of shown ads and goes through the
 * debounced tap that sits in front of the toggle. User, selected node and host readiness are set
 * before a press, since they decide how far it gets. Static timings are shared by the whole
 * process, so changed ones are put back.
 */
#include "account/user_model.h"
#include "api/api_service.h"
#include "connection/internet_test_config.h"
#include "connection/node_model.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "content/ad_placement_shower.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "platform/analytics_memory_sink.h"
#include "platform/router_entry.h"
#include "platform/router_ready.h"
#include "platform/simulated_tunnel_host.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/location_upsell_state.h"
#include "shell/pages/connect_ring_look.h"
#include "shell/pages/guest_mode_offer.h"
#include "shell/pages/home_access_check.h"
#include "shell/pages/home_connect_flow.h"
#include "shell/pages/home_page_state.h"
#include "shell/pages/home_refreshes.h"
#include "shell/pages/home_surroundings.h"
#include "shell/pages/shell_pages.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_table.h"
#include "tests/connection/region_choice_support.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/node_tls_servers.h"
#include "tests/shell/network/bring_up_fixture.h"
#include "tests/support/seen_ad_placements.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>

namespace {

// The connect control over a simulated tunnel, with the analytics events
// recorded and the page openings of its dialogs caught.
class HomeConnect : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        agree(); // the bring-up of a connect without a ready host asks nothing
        // The user closed the top-sites popup for good: no popup over the connect.
        waitOrThrow(prefs->setBool(QStringLiteral("showSitesOnConnect"), false));
        InternetTestConfig::resetForTests();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
        // The tunnel is plugged in under the channel name the VPN model uses, and its port is put
        // into the configuration, before the model is created below. The model's commands then
        // land in the simulation from the first call on.
        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        tunnel->setPollsUntilUp(0);
        BuiltinConfig::setOverride(QStringLiteral("tunnel_proxy_port"), int(tunnel->proxyPort()));
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // The raw pointer has to be taken before the sink is moved into the service. From then on
        // the service owns the sink, so events may be read only while that service lives.
        events = sink.get();
        ServiceRegistry::instance().registerInstance<AnalyticsService>(new AnalyticsService(std::move(sink)));
        vpn = new VpnModel;
        vpn->setHelperModeForTests(true);
        // Status is polled every 2 ms so that changes show up quickly. The probe time-out stays
        // long, at 5000 ms, so that a server that never answers keeps a verification open while a
        // test looks at the undecided state.
        VpnModel::Timing fast;
        fast.statusPollInterval = std::chrono::milliseconds(2);
        fast.probeTimeout = std::chrono::milliseconds(5000);
        vpn->setTiming(fast);
        ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
        // Shortens the step in which a press waits for the verification. The value is static and
        // outlives the fixture, which is why TearDown puts 500 ms back.
        HomeConnectFlow::verificationWaitStep = std::chrono::milliseconds(20);
        // The top-sites popup that follows a connection stays out of these
        // presses; its own test turns it on.
        ASSERT_TRUE(waitOrThrow(prefs->setBool(QStringLiteral("showSitesOnConnect"), false)));
        // Made last, when the VPN model and the analytics service are registered and the fast
        // timings are in place.
        home = new HomePageState(root->router(), root.get());
    }
    void TearDown() override
    {
        HomeConnectFlow::verificationWaitStep = std::chrono::milliseconds(500);
        // The base is torn down while the tunnel still exists, so that objects going down with it
        // can still reach the tunnel. Releasing the tunnel first would reverse that order.
        BringUpFixture::TearDown();
        tunnel.reset();
        InternetTestConfig::resetForTests();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
    }
    // Makes the first fake host both active and current, then marks the app context as ready.
    // Tests that need the plan check call this, because a press without a ready host skips that
    // check.
    void ready()
    {
        activeHosts() << fake.hosts().at(0)->httpBase();
        setCurrentHost(fake.hosts().at(0)->httpBase());
        setAppContextReady(true);
    }
    // Writes the selection straight into the node model and notifies no listener here, so it
    // passes the press's node check without setting off a region choice. The node has a loopback
    // address and the type "free".
    void selectNode()
    {
        NodeSelection selection;
        selection.type = QStringLiteral("free");
        selection.region = QStringLiteral("jp");
        selection.selected = std::make_shared<Node>(Node::fromJson(QJsonObject {
            { "ip", "127.0.0.1" }, { "port", "8443" }, { "type", "free" }, { "name", "jp-1" } }));
        rootModels().nodes->selection = selection;
    }
    // Keeps the events whose name starts with connection_ and appends the type parameter after a
    // colon where there is one. A connection_click with type "on" becomes "connection_click:on",
    // while a connection_on without a type stays as it is.
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : events->events) {
            if (event.name.startsWith("connection_"))
                names << event.name
                        + (event.parameters.contains("type") ? ':' + event.parameters.value("type").toString()
                                                             : QString());
        }
        return names;
    }
    // Returns the first open dialog whose state is a T, or null if there is none. qobject_cast
    // also accepts subclasses, so ask for the most specific type. Dialogs may open a little after
    // the press, which is why callers mostly wrap this in waitUntil.
    template <class T> T *openDialog() const
    {
        for (QObject *state : dialogs()) {
            if (auto *typed = qobject_cast<T *>(state))
                return typed;
        }
        return nullptr;
    }
    // Calls the toggle directly, so neither the debounce nor the may-connect rule of connectTap
    // applies. That is why a press works right after SetUp, where a tap would be dropped.
    void press() { waitOrThrow(home->connectFlow()->toggleConnection(), std::chrono::seconds(20)); }

    std::unique_ptr<SimulatedTunnelHost> tunnel;
    AnalyticsMemorySink *events = nullptr;
    VpnModel *vpn = nullptr;
    HomePageState *home = nullptr;
};

} // namespace

TEST_F(HomeConnect, APressConnectsThroughTheTunnelCommandsAndTheNextOneDisconnects)
{
    // No host is ready here, so the missing plan does not stop the press; a selected node is
    // enough to get to the tunnel.
    selectNode();
    EXPECT_EQ(home->connectionState(), "disconnected");
    press();
    EXPECT_TRUE(tunnel->isUp());
    EXPECT_FALSE(home->busy());
    EXPECT_EQ(home->connectionState(), "connected");
    EXPECT_TRUE(home->connectFlow()->lastTapAt().isValid());
    // indexOf gives the first call of a method, so first calls are compared: token, hive and
    // routing have to reach the tunnel before it is switched on.
    const QStringList methods = tunnel->calledMethods();
    for (const char *method : { "set_token", "set_hive", "set_force_routing" })
        EXPECT_LT(methods.indexOf(QString::fromLatin1(method)), methods.indexOf("on")) << method;
    EXPECT_EQ(eventNames(), (QStringList { "connection_click:on", "connection_on" }));
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();

    // Emptied so that the next comparison sees the events of the second press alone.
    events->events.clear();
    press();
    EXPECT_FALSE(tunnel->isUp());
    EXPECT_EQ(home->connectionState(), "disconnected");
    EXPECT_EQ(eventNames(), (QStringList { "connection_click:off", "connection_off" }));
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

TEST_F(HomeConnect, APressWhileOneRunsDoesNothing)
{
    selectNode();
    // Holds the "on" call back for 150 ms, which keeps the first press running while the second
    // one is made.
    tunnel->setCallDelay("on", 150);
    // A QCoro task starts running when it is called, not when it is awaited. The press has
    // therefore reached its first suspension by the next line, and busy and "connecting" can be
    // checked at once.
    QCoro::Task<> first = home->connectFlow()->toggleConnection();
    EXPECT_TRUE(home->busy());
    EXPECT_EQ(home->connectionState(), "connecting");
    // The second press returns while the first still runs, and it leaves no trace: the event list
    // still holds one click.
    waitOrThrow(home->connectFlow()->toggleConnection());
    EXPECT_EQ(eventNames(), QStringList { "connection_click:on" });
    waitOrThrow(std::move(first), std::chrono::seconds(20));
    EXPECT_EQ(tunnel->callCount("on"), 1);
    EXPECT_EQ(eventNames(), (QStringList { "connection_click:on", "connection_on" }));
}

// Without a ready host the plan cannot be checked: a guest with no time
// goes on to the node check. With one, the plan-expired dialog stops the press.
TEST_F(HomeConnect, ThePlanCheckWaitsForAReadyHost)
{
    press();
    EXPECT_EQ(eventNames(), (QStringList { "connection_click:on", "connection_cancel:invalid node" }));
    ASSERT_TRUE(waitUntil([this] { return openDialog<PopupDialogState>() != nullptr; }, 3000));
    closeDialogs();

    // Host and node are both in place now, so the lack of plan time is the one thing left that can
    // stop the press. The plan check comes before the tunnel call, so the "on" count stays at 0.
    ready();
    events->events.clear();
    selectNode();
    press();
    EXPECT_EQ(eventNames(), (QStringList { "connection_click:on", "connection_cancel:plan expired" }));
    ASSERT_TRUE(waitUntil([this] { return openDialog<LocationUpsellState>() != nullptr; }, 3000));
    LocationUpsellState *expired = openDialog<LocationUpsellState>();
    const LocaleModel &locale = LocaleModel::instance();
    EXPECT_EQ(expired->property("title").toString(), locale.translate("guest_plan_expired_title"));
    EXPECT_EQ(expired->message(), locale.translate("guest_plan_expired_msg"));
    EXPECT_EQ(expired->dismissLabel(), locale.translate("guest_plan_expired_button"));
    EXPECT_EQ(expired->actionLabel(), locale.translate("share_and_earn"));
    EXPECT_EQ(tunnel->callCount("on"), 0);
    EXPECT_FALSE(home->busy());
}

TEST_F(HomeConnect, WithoutASelectionTheLocationDialogLeadsToTheNodesOfTheUsersType)
{
    // The user gets a type but no plan time. Without a ready host that does not matter, and the
    // press ends at the missing node. The type is what the nodes page receives at the end.
    User guest;
    guest.type = QStringLiteral("regular");
    rootModels().user->setUser(guest);
    press();
    EXPECT_EQ(eventNames(), (QStringList { "connection_click:on", "connection_cancel:invalid node" }));
    ASSERT_TRUE(waitUntil([this] { return openDialog<PopupDialogState>() != nullptr; }, 3000));
    PopupDialogState *dialog = openDialog<PopupDialogState>();
    EXPECT_EQ(dialog->property("title").toString(), LocaleModel::instance().translate("no_location_title"));
    EXPECT_EQ(dialog->dismissLabel(), LocaleModel::instance().translate("no_location_msg_button"));
    EXPECT_EQ(dialog->titleColor(), QColor::fromRgba(0xFFFBC02D));
    // Start-up has ended, so pages open by name.
    routerReady().complete();
    // Closing the dialog is what leads on: the flow then opens /nodes and passes the user's type
    // in the route's extra data.
    dialog->dismiss();
    Router *router = root->router();
    ASSERT_TRUE(waitUntil([router] { return router->location() == QStringLiteral("/nodes"); }, 3000))
        << router->location().toStdString();
    ASSERT_TRUE(router->currentPage());
    EXPECT_EQ(router->currentPage()->routeState().extra.toMap().value("type"), "regular");
    EXPECT_EQ(tunnel->callCount("on"), 0);
}

// No text for the code itself: the general texts, with the code in them.
TEST_F(HomeConnect, AnErrorCodeFromOnShowsTheConnectionErrorWithTheCode)
{
    selectNode();
    // The tunnel answers "on" with an error code. The click is still logged, but neither
    // connection_on nor a cancel event follows.
    tunnel->scriptReply("on", "1003");
    press();
    EXPECT_EQ(eventNames(), QStringList { "connection_click:on" });
    ASSERT_TRUE(waitUntil([this] { return openDialog<PopupDialogState>() != nullptr; }, 3000));
    PopupDialogState *dialog = openDialog<PopupDialogState>();
    const LocaleModel &locale = LocaleModel::instance();
    EXPECT_EQ(dialog->property("title").toString(), locale.translate("connection_failed_title"));
    // The expected text is built with the same placeholder value. The contains check below makes
    // sure the code really appears in the message, which comparing two equal translations alone
    // would not show.
    EXPECT_EQ(dialog->message(),
        locale.translate("connection_failed_msg", std::nullopt, { { "error_code", "1003" } }));
    EXPECT_TRUE(dialog->message().contains("1003"));
    EXPECT_EQ(dialog->titleColor(), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(home->connectionState(), "disconnected");
}

// Under the "disconnect" failure action the press waits, step by step, for
// the verification to decide.
TEST_F(HomeConnect, UnderTheDisconnectActionThePressWaitsForTheVerification)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    InternetTestConfig::applyText(QStringLiteral(
        R"({"status": "on", "on_fail_action": "disconnect", "domains": ["http://127.0.0.1:%1/generate_204"]})")
                                      .arg(silent.serverPort()));
    selectNode();
    // A record with time and traffic: the bring-up after the connect makes
    // the host ready, and the plan card then ends a tunnel without a plan.
    User guest;
    guest.endTime = QDateTime::currentDateTimeUtc().addDays(3);
    guest.flow = 1e9;
    rootModels().user->setUser(guest);
    QCoro::Task<> running = home->connectFlow()->toggleConnection();
    ASSERT_TRUE(waitUntil([this] { return vpn->connected(); }, 5000));
    // 150 ms covers about seven wait steps of 20 ms but stays far below the probe time-out of 5000
    // ms. The press has had several chances to end early, while the verification is still open.
    settle(150);
    EXPECT_TRUE(home->busy()) << "the verification has not decided";
    EXPECT_EQ(home->connectionState(), "connecting");
    // Sets the passed verification by hand, since the silent server will never supply one. The
    // waiting press picks the status up at a later step and ends.
    vpn->setInternetStatus(1);
    waitOrThrow(std::move(running), std::chrono::seconds(5));
    EXPECT_FALSE(home->busy());
    EXPECT_EQ(home->connectionState(), "connected");
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

TEST_F(HomeConnect, ConnectionStateText)
{
    // When not up, busy alone tells "disconnecting" from "disconnected". When up with the helper,
    // an internet status of 0 means "connecting", busy or not, and -1 already counts as
    // "connected". When up without the helper, busy decides in these rows, and a status of 0 does
    // not hold the state back.
    const struct
    {
        bool up, busy, helper, connectedState;
        int internet;
        const char *text;
    } cases[] = {
        { false, false, true, false, 0, "disconnected" },
        { false, true, true, false, 0, "disconnecting" },
        { true, true, false, true, 1, "connecting" },
        { true, true, true, false, 0, "connecting" },
        { true, true, true, false, -1, "connected" },
        { true, false, false, false, 1, "connected" },
        { true, false, false, true, 0, "connected" },
        { true, false, true, false, 0, "connecting" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(HomePageState::connectionStateFor(c.up, c.busy, c.helper, c.connectedState, c.internet),
            QString::fromLatin1(c.text))
            << c.up << c.busy << c.helper << c.connectedState << c.internet;
}

TEST_F(HomeConnect, TheAccessErrorShowsWhileTheSystemStillRefuses)
{
    // The model keeps the outcome of the access request, and showErrorIfNeeded goes by it. The
    // request must therefore have finished before the check is asked.
    tunnel->scriptReply("access", "5");
    waitOrThrow(vpn->requestAccess());
    home->accessCheck()->showErrorIfNeeded();
    ASSERT_TRUE(waitUntil([this] { return openDialog<PopupDialogState>() != nullptr; }, 3000));
    EXPECT_EQ(openDialog<PopupDialogState>()->message(),
        LocaleModel::instance().translate("vpn_access_error_msg", std::nullopt, { { "error_code", "5" } }));
    closeDialogs();
    // A newer answer of 0 replaces the refusal, so the same check now stays silent.
    tunnel->scriptReply("access", "0");
    waitOrThrow(vpn->requestAccess());
    home->accessCheck()->showErrorIfNeeded();
    // Gives a wrongly opened dialog time to appear; without the pause the empty list would prove
    // little.
    settle(50);
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

// The access asks on their own: one ask per return, none again within the hold.
TEST_F(HomeConnect, AnAccessAskOfAReturnHoldsTheNextOne)
{
    // The hold is static, so the old value is kept and written back at the end of the test.
    const std::chrono::milliseconds hold = HomeAccessCheck::requestHold;
    HomeAccessCheck::requestHold = std::chrono::milliseconds(60);
    HomeAccessCheck access(vpn);
    // Calls are counted from here, because the page's own objects share this tunnel. The first
    // return adds one call, the second falls within the 60 ms hold and adds none, and the third,
    // after requested() has gone false, makes it two.
    const int before = tunnel->callCount("access");
    waitOrThrow(access.requestOnReturn());
    EXPECT_TRUE(access.requested());
    waitOrThrow(access.requestOnReturn());
    EXPECT_EQ(tunnel->callCount("access"), before + 1);
    ASSERT_TRUE(waitUntil([&] { return !access.requested(); }, 2000));
    waitOrThrow(access.requestOnReturn());
    EXPECT_EQ(tunnel->callCount("access"), before + 2);
    HomeAccessCheck::requestHold = hold;
}

// The connect flow on its own: a press tells when it begins and ends, and a
// visitor without plan time is offered the trial instead.
TEST_F(HomeConnect, TheFlowOnItsOwnReportsItsPressAndTheTrialOffer)
{
    // A second flow built from the same services, apart from the page's own, so the signals
    // counted below come from its presses alone.
    HomeConnectFlow flow(root->router(), vpn, ServiceRegistry::instance().get<AdPlacementShower>(),
        ServiceRegistry::instance().get<HomeSurroundings>(), root.get());
    QSignalSpy began(&flow, &HomeConnectFlow::pressBegan);
    QSignalSpy ended(&flow, &HomeConnectFlow::pressEnded);
    QSignalSpy offered(&flow, &HomeConnectFlow::guestOfferWanted);
    EXPECT_FALSE(flow.lastTapAt().isValid());
    // No node is selected, so the press fails at the node check. Begin and end are still reported
    // once each, so a listener that marks itself busy on pressBegan is released again.
    waitOrThrow(flow.toggleConnection(), std::chrono::seconds(20));
    ASSERT_EQ(began.size(), 1);
    EXPECT_EQ(began.at(0).at(0).toString(), QStringLiteral("connecting"));
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(flow.busy());
    EXPECT_TRUE(flow.lastTapAt().isValid());
    // A toggle sets both times to the same moment, although no connectTap was made.
    EXPECT_EQ(flow.lastToggleAt(), flow.lastTapAt());

    // Nobody signed in and no plan time: no press, the trial is offered.
    settle(int(HomeConnectFlow::connectDebounce.count()) + 30);
    // The pause above takes the tap past the debounce that follows the toggle. The count of begun
    // presses stays at 1, because the offer is made instead of a toggle and not after one.
    waitOrThrow(flow.connectTap(), std::chrono::seconds(20));
    EXPECT_EQ(began.size(), 1);
    EXPECT_EQ(offered.size(), 1);
    closeDialogs();
}

// A text of the code's own comes before the general one.
TEST_F(HomeConnect, TheConnectionErrorPrefersTheTextsOfItsCode)
{
    // The texts are merged into the shared locale model under the current language. The code must
    // differ from 1003, whose test relies on there being no text of its own for that code.
    LocaleModel &locale = LocaleModel::instance();
    locale.mergeRemoteTranslations(AppValues::currentLanguage(),
        { { "connection_error_4321_title", "Line busy" },
            { "connection_error_4321_msg", "Code {{error_code}} again" } });
    selectNode();
    tunnel->scriptReply("on", "4321");
    press();
    ASSERT_TRUE(waitUntil([this] { return openDialog<PopupDialogState>() != nullptr; }, 3000));
    PopupDialogState *dialog = openDialog<PopupDialogState>();
    EXPECT_EQ(dialog->property("title").toString(), "Line busy");
    EXPECT_EQ(dialog->message(), "Code 4321 again");
}

// --- the connect button's look and tap ---

TEST(ConnectRingLook, StatusKeysGiveTheRingOfEachBrand)
{
    // The sibling flag picks the other brand's colours and sizes, and global picks between the two
    // accents of a brand, even when disconnected. In these rows a connected ring has 30 arcs and a
    // glow, the others 12 and none. Full opacity goes to "connected" and to "connecting" while
    // still shown as connected; "disconnecting" stays at 0.5 and spins in reverse.
    struct Row
    {
        bool sibling;
        const char *key;
        bool shownConnected;
        bool global;
        int arcs;
        bool spinning;
        bool reverse;
        qreal opacity;
        QRgb accent;
        bool glow;
    } rows[] = {
        { false, "disconnected", false, false, 12, false, false, 0.5, 0xFF0EBA6C, false },
        { false, "connecting", false, false, 12, true, false, 0.5, 0xFF0EBA6C, false },
        { false, "connecting", true, true, 12, true, false, 1.0, 0xFFF76525, false },
        { false, "disconnecting", true, false, 12, true, true, 0.5, 0xFF0EBA6C, false },
        { false, "connected", true, true, 30, false, false, 1.0, 0xFFF76525, true },
        { false, "connected", true, false, 30, false, false, 1.0, 0xFF0EBA6C, true },
        { true, "connected", true, true, 30, false, false, 1.0, 0xFFF8B500, true },
        { true, "connected", true, false, 30, false, false, 1.0, 0xFFEB363A, true },
        { true, "disconnected", false, true, 12, false, false, 0.5, 0xFFF8B500, false },
    };
    for (const Row &row : rows) {
        const ConnectRingLook look = connectRingLook(row.sibling, row.key, row.shownConnected, row.global);
        const std::string where = std::string(row.key) + (row.sibling ? " sibling" : " main");
        EXPECT_EQ(look.arcCount, row.arcs) << where;
        EXPECT_EQ(look.spinning, row.spinning) << where;
        EXPECT_EQ(look.reverse, row.reverse) << where;
        EXPECT_DOUBLE_EQ(look.opacity, row.opacity) << where;
        EXPECT_EQ(look.accent, QColor::fromRgba(row.accent)) << where;
        QColor faded = QColor::fromRgba(row.accent);
        // The ring's colour is the accent with the row's opacity as its alpha. QColor compares
        // alpha too, so an accent of the right hue at full strength would fail the rows with 0.5.
        faded.setAlphaF(row.opacity);
        EXPECT_EQ(look.ringColor, faded) << where;
        EXPECT_EQ(look.glowColor, row.glow ? QColor::fromRgba(row.accent) : QColor(Qt::transparent)) << where;
        EXPECT_DOUBLE_EQ(look.glowBlur, row.glow ? 20 : 0) << where;
        EXPECT_DOUBLE_EQ(look.outerSize, row.sibling ? 140 : 150) << where;
        EXPECT_EQ(look.circleColor, QColor::fromRgba(row.sibling ? 0xFFF2F2F7 : 0xFF122439)) << where;
        EXPECT_EQ(look.focusCircleColor, QColor::fromRgba(row.sibling ? 0x12000000 : 0x33FFFFFF)) << where;
    }
}

TEST(ConnectRingLook, ManyArcsSweepBackwards)
{
    // The sweep shrinks as arcs are added and passes through zero between the two counts. The
    // negative value for the 30 arcs of a connected ring is part of the look, so it must not be
    // clamped to 0.
    EXPECT_NEAR(connectRingSweep(12), 0.1418, 1e-4);
    EXPECT_NEAR(connectRingSweep(30), -0.1953, 1e-4);
}

namespace {
class HomeTap : public HomeConnect
{
protected:
    void SetUp() override
    {
        HomeConnect::SetUp();
        // The recorder is given ads and the tests read the shown placements from there, so one
        // recorder serves the whole test and ads is simply cleared between cases.
        seenAds = std::make_unique<SeenAdPlacements>(ads);
    }
    void TearDown() override
    {
        // Restores the static timings here as well as in the tests, because a failed ASSERT leaves
        // a test before its own last lines.
        HomeConnectFlow::connectDebounce = std::chrono::milliseconds(100);
        HomeRefreshes::refreshInterval = std::chrono::milliseconds(60000);
        accountRequiredCloseDelay = std::chrono::milliseconds(350);
        seenAds.reset();
        HomeConnect::TearDown();
    }
    // A record that was never signed in. Plan time ends secondsLeft from now, and an empty flow
    // stands for unlimited traffic. With 0 seconds the end has already passed when the tap is
    // made.
    User guest(qint64 secondsLeft, std::optional<double> flow)
    {
        User u;
        u.endTime = QDateTime::currentDateTimeUtc().addSecs(secondsLeft);
        u.flow = flow;
        return u;
    }
    // Goes through connectTap, so the debounce and the may-connect rule apply, unlike with
    // press().
    void tap() { waitOrThrow(home->connectFlow()->connectTap(), std::chrono::seconds(20)); }
    // Declared before seenAds, so the list is destroyed after the recorder that was given it.
    QStringList ads;
    std::unique_ptr<SeenAdPlacements> seenAds;
};
} // namespace

TEST_F(HomeTap, TheMayConnectRuleDecidesBetweenToggleGuestOfferAndAccountDialog)
{
    // In each row exactly one of the three outcomes is true. Missing time leads to the trial
    // offer, while time without traffic leads to the account dialog, so the two shortages are told
    // apart.
    struct Row
    {
        const char *name;
        std::optional<User> user;
        bool toggles;
        bool guestOffer;
        bool accountDialog;
    } rows[] = {
        { "guest with time and traffic", guest(3600, 1e9), true, false, false },
        { "guest with unlimited traffic", guest(3600, std::nullopt), true, false, false },
        { "time with 0 B", guest(3600, 0.0), false, false, true },
        { "under a second left", guest(0, 1e9), false, true, false },
        { "no record", std::nullopt, false, true, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        closeDialogs();
        // A tunnel left up by the row before would turn this tap into a disconnect.
        if (vpn->connected())
            waitOrThrow(vpn->disconnect());
        QStringList offers;
        // The slot writes into offers, which lives for one row only, so the connection has to be
        // cut at the end of the row. Otherwise the next row's signal would reach a destroyed list.
        const QMetaObject::Connection offered = QObject::connect(&GuestModeOffer::of(*home),
            &GuestModeOffer::dialogShown, home, [&offers](const QString &which) { offers << which; });
        rootModels().user->setUser(row.user);
        selectNode();
        ads.clear();
        // Lets the debounce after the last toggle run out. With 100 ms this waits 130 ms; a tap
        // made earlier would be ignored and look like a refusal.
        settle(int(HomeConnectFlow::connectDebounce.count()) + 30);
        const int onsBefore = tunnel->callCount("on");
        if (row.accountDialog) {
            // The tap's road ends when the dialog closes.
            spawnGuarded(home->connectFlow()->connectTap());
            EXPECT_TRUE(waitUntil([this] { return openDialog<AccountRequiredState>() != nullptr; }, 3000));
        } else {
            tap();
            if (row.guestOffer)
                EXPECT_TRUE(waitUntil([&offers] { return !offers.isEmpty(); }, 3000));
            else
                EXPECT_EQ(openDialog<AccountRequiredState>(), nullptr);
        }
        // Compared with the count before the tap, since the tunnel's counter keeps running from
        // row to row.
        EXPECT_EQ(tunnel->callCount("on") > onsBefore, row.toggles);
        // A picture ad shows once its picture is in the image cache.
        if (row.toggles)
            EXPECT_TRUE(waitUntil([this] { return !ads.isEmpty(); }, 3000));
        // The connect ad belongs to a real toggle. Neither the offer nor the account dialog may
        // show one.
        EXPECT_EQ(ads, row.toggles ? QStringList { "connect" } : QStringList {});
        // The trial is on in the configuration: the offer shows its sheet; the
        // page's own account dialog is not the offer's.
        EXPECT_EQ(offers, row.guestOffer ? QStringList { "sheet" } : QStringList {});
        QObject::disconnect(offered);
    }
}

TEST_F(HomeTap, WithoutGuestModeTheOfferOpensTheAccountDialog)
{
    rootModels().user->setUser(std::nullopt);
    // Spawned and not awaited, because the tap does not finish while the account dialog is open.
    spawnGuarded(home->connectFlow()->connectTap());
    ASSERT_TRUE(waitUntil([this] { return openDialog<AccountRequiredState>() != nullptr; }, 3000));
    EXPECT_EQ(tunnel->callCount("on"), 0);
}

TEST_F(HomeTap, TapsWithinTheWindowAfterCreationOrAToggleDoNothing)
{
    // A wide window, so a slow machine still taps inside it.
    HomeConnectFlow::connectDebounce = std::chrono::milliseconds(400);
    rootModels().user->setUser(guest(3600, 1e9));
    selectNode();
    tap(); // right after the page was made
    EXPECT_EQ(tunnel->callCount("on"), 0);
    // 430 ms gets past the 400 ms window that began when the page was made, so the next tap
    // counts.
    settle(430);
    tap();
    EXPECT_TRUE(tunnel->isUp());
    settle(50);
    // If this tap were let through it would disconnect, so a tunnel that is still up shows it was
    // dropped. The single ad entry below says the same.
    tap(); // 50 ms after the toggle ended
    EXPECT_TRUE(tunnel->isUp());
    EXPECT_EQ(ads, QStringList { "connect" });
    HomeConnectFlow::connectDebounce = std::chrono::milliseconds(100);
}

TEST_F(HomeTap, SelectionsThePlanDoesNotCoverAreCleared)
{
    // Node types rank free, regular, vip. A selection is cleared when its type ranks above the
    // user's: a regular user loses a vip node but keeps a regular one. The admin role lifts the
    // rule, so a free admin keeps vip.
    struct Row
    {
        const char *userType;
        bool admin;
        const char *nodeType;
        bool cleared;
    } rows[] = {
        { "free", false, "regular", true },
        { "free", false, "vip", true },
        { "free", false, "free", false },
        { "regular", false, "vip", true },
        { "regular", false, "regular", false },
        { "vip", false, "vip", false },
        { "free", true, "vip", false },
    };
    ready(); // the node model clears only with a ready host
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.userType) + (row.admin ? " admin " : " ") + row.nodeType);
        User u = guest(3600, 1e9);
        u.type = QString::fromLatin1(row.userType);
        if (row.admin)
            u.roles.insert(QStringLiteral("admin"));
        NodeSelection selection;
        selection.type = QString::fromLatin1(row.nodeType);
        selection.selected = std::make_shared<Node>(Node::fromJson(QJsonObject {
            { "ip", "127.0.0.1" }, { "port", "8443" }, { "type", row.nodeType }, { "name", "n" } }));
        // The selection goes in before the user, because the notice of the user model is what sets
        // off the check, and that check looks at the selection held at that moment.
        rootModels().nodes->selection = selection;
        rootModels().user->setUser(u);
        rootModels().user->notifyListeners();
        settle(50);
        // Cleared may mean that the whole selection is gone or that it remains without a node;
        // both count.
        const bool gone = !rootModels().nodes->selection || !rootModels().nodes->selection->selected;
        EXPECT_EQ(gone, row.cleared);
    }
}

TEST_F(HomeTap, TheRefreshTimerRunsOnlyWhileConnected)
{
    // Shortened before the tap, since connecting is what starts the timer. The usual minute would
    // outlast the 5 s wait below.
    HomeRefreshes::refreshInterval = std::chrono::milliseconds(40);
    rootModels().user->setUser(guest(3600, 1e9));
    selectNode();
    settle(int(HomeConnectFlow::connectDebounce.count()) + 30);
    EXPECT_FALSE(home->refreshes()->refreshTimer().isActive());
    tap();
    ASSERT_TRUE(tunnel->isUp());
    EXPECT_TRUE(home->refreshes()->refreshTimer().isActive());
    const int statusCalls = tunnel->callCount("get_status");
    EXPECT_TRUE(waitUntil([&] { return tunnel->callCount("get_status") > statusCalls; }, 5000))
        << "the tick asks the tunnel's status";
    // Without this pause the second tap would fall into the debounce, and the tunnel would stay up
    // with its timer running.
    settle(int(HomeConnectFlow::connectDebounce.count()) + 30);
    tap();
    EXPECT_FALSE(tunnel->isUp());
    EXPECT_FALSE(home->refreshes()->refreshTimer().isActive());
    HomeRefreshes::refreshInterval = std::chrono::milliseconds(60000);
}

TEST_F(HomeTap, TheAccountDialogOpensOnceAndLaterClosesThePageNoSoonerThanTheDelay)
{
    // Kept and not awaited, as the task ends only when the dialog closes. It is collected further
    // down, after closeWithoutValue.
    QCoro::Task<> first = showAccountRequiredDialog(root->router());
    ASSERT_TRUE(waitUntil([this] { return openDialog<AccountRequiredState>() != nullptr; }, 3000));
    EXPECT_TRUE(accountRequiredOpen());
    // With a dialog already open, the second call has to return at once. If it waited for that
    // dialog, the 500 ms limit would end the test.
    waitOrThrow(showAccountRequiredDialog(root->router()), std::chrono::milliseconds(500));
    EXPECT_EQ(dialogKinds(), QStringList { "AccountRequiredState" });
    AccountRequiredState *dialog = openDialog<AccountRequiredState>();
    const LocaleModel &locale = LocaleModel::instance();
    EXPECT_EQ(dialog->property("title").toString(), locale.translate("account_required_title"));
    EXPECT_EQ(dialog->actionLabel(), locale.translate("account_required_login"));
    dialog->closeWithoutValue();
    waitOrThrow(std::move(first), std::chrono::seconds(3));
    EXPECT_FALSE(accountRequiredOpen());

    // A pushed page that needs an account, dismissed without a choice; its
    // own router has finished start-up, so the push is not redirected.
    RouteEnv env;
    env.startupCompleted = [] { return true; };
    addShellPages(env);
    Router::Options options;
    options.routes = appRoutes(env);
    Router pages(options);
    pages.setMounted(true);
    pages.start();
    pages.push(QStringLiteral("/faq"));
    // Lets the push take effect; canPop then confirms that /faq lies on top of the start page and
    // can later be seen to close.
    settle(20);
    ASSERT_TRUE(pages.canPop());
    accountRequiredCloseDelay = std::chrono::milliseconds(200);
    QElapsedTimer clock;
    clock.start();
    // The call returns a function, which is run straight away with an empty QVariant in the role
    // of a dismissal without a choice. The clock is started just before, so the delay is included
    // in the measurement.
    showAccountRequiredLater (&pages)(QVariant());
    ASSERT_TRUE(waitUntil([this] { return openDialog<AccountRequiredState>() != nullptr; }, 3000));
    openDialog<AccountRequiredState>()->closeWithoutValue();
    ASSERT_TRUE(waitUntil([&] { return !pages.canPop(); }, 3000));
    // Slightly under the 200 ms set above, because a coarse Qt timer may fire up to 5% early,
    // which is 10 ms here.
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_FALSE(accountRequiredOpen());
    accountRequiredCloseDelay = std::chrono::milliseconds(350);
}

// Guests (a record, not signed in) pass the plan check on their own record.
TEST_F(HomeConnect, ThePlanCheckReadsAGuestsRecord)
{
    // Both rows have an hour of plan time and differ in traffic alone, so the refusal of the
    // second one comes from its 0 B.
    struct Row
    {
        const char *name;
        std::optional<double> flow;
        bool connects;
    } rows[] = {
        { "guest with time and traffic", 1e9, true },
        { "guest with time and 0 B", 0.0, false },
    };
    // Needed for the check to run at all: without a ready host, the row with 0 B would get past it
    // and connect.
    ready();
    selectNode();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        closeDialogs();
        User guest;
        guest.endTime = QDateTime::currentDateTimeUtc().addSecs(3600);
        guest.flow = row.flow;
        rootModels().user->setUser(guest);
        const int ons = tunnel->callCount("on");
        press();
        EXPECT_EQ(tunnel->callCount("on") > ons, row.connects);
        if (!row.connects)
            EXPECT_TRUE(waitUntil([this] { return openDialog<LocationUpsellState>() != nullptr; }, 3000));
        // Brings the tunnel down so that the next row's press is again a connect and not a
        // disconnect.
        if (vpn->connected())
            waitOrThrow(vpn->disconnect());
    }
}

// A tunnel shown connected but unverified that drops opens the connection
// error only under the "disconnect" failure action.
TEST_F(HomeConnect, ADropFromUnverifiedOpensTheConnectionErrorUnderTheDisconnectAction)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    User guest;
    guest.endTime = QDateTime::currentDateTimeUtc().addDays(3);
    guest.flow = 1e9;
    rootModels().user->setUser(guest);
    for (const bool disconnectAction : { false, true }) {
        SCOPED_TRACE(disconnectAction ? "disconnect action" : "warning only");
        closeDialogs();
        // The press has to run without the failure action. With "disconnect" already in force it
        // would wait for a verification that the silent server never lets finish. The test
        // configuration is therefore applied once the tunnel is up.
        InternetTestConfig::resetForTests();
        selectNode();
        press();
        ASSERT_TRUE(vpn->connected());
        InternetTestConfig::applyText(QStringLiteral(
            R"({"status": "on", "on_fail_action": "%1", "domains": ["http://127.0.0.1:%2/x"]})")
                                          .arg(disconnectAction ? "disconnect" : "notify")
                                          .arg(silent.serverPort()));
        // Sets the failed verification by hand and notifies, since a direct change of the status
        // may not reach the page by itself. The page keeps showing a connection, and the warning
        // appears only when the action is not "disconnect".
        vpn->setInternetStatus(-1);
        vpn->notifyListeners();
        EXPECT_TRUE(home->shownConnected());
        EXPECT_EQ(home->shownInternetStatus(), -1);
        EXPECT_EQ(home->showInternetWarning(), !disconnectAction);
        // Goes through the VPN model and not the page's press, so to the page the tunnel simply
        // drops.
        waitOrThrow(vpn->disconnect());
        // The pause matters in both rounds: it lets the error dialog open in one, and would expose
        // an unwanted one in the other.
        settle(50);
        EXPECT_FALSE(home->shownConnected());
        EXPECT_EQ(openDialog<PopupDialogState>() != nullptr, disconnectAction)
            << dialogKinds().join(',').toStdString();
        settle(int(HomeConnectFlow::connectDebounce.count()) + 30);
    }
}

TEST_F(HomeConnect, TheTopSitesPopupFollowsAConnectionOnlyWhenEveryConditionHolds)
{
    // The last three rows each break one condition: the setting, the menu entry or the home page
    // being on screen. An unset setting counts as on, as the first row shows.
    const struct
    {
        const char *name;
        bool menuNamesIt;
        std::optional<bool> setting; // "showSitesOnConnect"; none: unset
        bool mounted;
        bool pushed;
    } rows[] = {
        { "all hold, setting unset", true, std::nullopt, true, true },
        { "all hold, setting on", true, true, true, true },
        { "setting off", true, false, true, false },
        { "menu without top sites", false, std::nullopt, true, false },
        { "home not on screen", true, std::nullopt, false, false },
    };
    selectNode();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ConfigConsts::set(QStringLiteral("menu_regions"),
            row.menuNamesIt ? QStringLiteral(R"([[{"route":"store"}],[{"route":"topSites"}]])")
                            : QStringLiteral(R"([[{"route":"store"}],[{"route":"setting"}]])"));
        waitOrThrow(loadMenusFromConfigAndWait());
        // An unset setting has to be removed explicitly, because SetUp stored false. Without the
        // removal the popup would stay away for the wrong reason.
        if (row.setting)
            waitOrThrow(prefs->setBool(QStringLiteral("showSitesOnConnect"), *row.setting));
        else
            waitOrThrow(prefs->remove(QStringLiteral("showSitesOnConnect")));
        closeDialogs();
        // A guest's plan is only checked once a host is ready; the connect readies one.
        setAppContextReady(false);
        // An unmounted router plays the home page that is not on screen. The tunnel must still
        // come up in that row; only the popup is held back.
        root->router()->setMounted(row.mounted);
        events->events.clear();
        press();
        ASSERT_TRUE(tunnel->isUp()) << dialogKinds().join(',').toStdString() << " "
                                    << home->connectionState().toStdString();
        settle(20);
        EXPECT_EQ(dialogKinds().count(QStringLiteral("TopSitesPanelState")), row.pushed ? 1 : 0)
            << dialogKinds().join(',').toStdString();
        // eventNames() filters on connection_ and would drop this event, so the recorded list is
        // searched directly.
        const bool logged = std::any_of(events->events.cbegin(), events->events.cend(),
            [](const auto &event) { return event.name == QLatin1String("topSites"); });
        EXPECT_EQ(logged, row.pushed);
        // Mounted again before the disconnecting press, so that the unmounted state covers the
        // connect alone.
        root->router()->setMounted(true);
        press();
        ASSERT_FALSE(tunnel->isUp());
    }
    // The menus were loaded outside the fixture's own state, so they are reset here for the tests
    // that follow.
    resetRemoteMenusForTests();
}

// The home page's own user refreshes, the 60 s one and the one on a return
// to the foreground, use the model's handling of a refused session: the
// user is signed out and told so, unlike at start-up.
TEST_F(HomeConnect, ARefusedSessionOnAHomeRefreshSignsOutWithTheDialog)
{
    // Each row takes a different way into the page's refreshes. No tunnel is up, so the periodic
    // timer is not running and is armed by hand with 5 ms; the resume handler is called directly
    // and waited for.
    const struct
    {
        const char *name;
        std::function<void(HomePageState &)> refresh;
    } rows[] = {
        { "periodic", [](HomePageState &page) { page.refreshes()->refreshTimer().start(5); } },
        { "resume",
            [](HomePageState &page) {
                waitOrThrow(page.refreshes()->onAppResumed(), std::chrono::seconds(10));
            } },
    };
    ready();
    const QString title = LocaleModel::instance().translate(QStringLiteral("device_logged_out_title"));
    // Matches on the title as well as the type, because other popups use the same state class. It
    // is a lookup and not a stored pointer, as the dialog does not exist yet when this is defined.
    const auto sessionDialog = [&]() -> PopupDialogState * {
        for (QObject *state : dialogs()) {
            auto *popup = qobject_cast<PopupDialogState *>(state);
            if (popup && popup->property("title").toString() == title)
                return popup;
        }
        return nullptr;
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a clean account store: the row before left a scripted refusal
        // behind and a user who is signed out.
        FakeAccountStore::reset();
        ASSERT_NO_FATAL_FAILURE(signInAccount());
        UserModel *user = rootModels().user;
        // Scripted only after the sign-in, which needs the normal answers. From here on the
        // service refuses the session.
        FakeAccountStore::instance().setStatusScript(
            QStringLiteral("1001"), FakeStatusScript::ErrorEnvelope, QStringLiteral("invalid token"));
        // Past the refresh throttle of the sign-in just made.
        ApiService::instance().clearFetchTimes();
        row.refresh(*home);
        ASSERT_TRUE(waitUntil([&] { return sessionDialog() != nullptr; }, 5000))
            << dialogKinds().join(',').toStdString();
        // Stops the 5 ms timer before the dialog is dismissed, so that no further tick asks for
        // the user while the sign-out runs.
        home->refreshes()->refreshTimer().stop();
        sessionDialog()->dismiss();
        EXPECT_TRUE(waitUntil([&] { return !user->isSignedIn(); }, 5000));
        closeDialogs();
        settle(50);
    }
}

// A region choice made while connected reconnects through the new node and
// tells the service, as the connect press does, that the node is in use.
TEST_F(HomeConnect, ARegionChoiceWhileConnectedRefreshesTheUserWithTheNodeInUse)
{
    ready();
    ASSERT_NO_FATAL_FAILURE(signInAccount());
    selectNode();
    press();
    ASSERT_TRUE(vpn->connected());

    // A local TLS server plays the new node. Its certificate comes from the servers' own
    // authority, so the node test has to be given that root below, or the candidate would fail its
    // handshake.
    NodeTlsServers servers;
    NodeScript script;
    script.host = QStringLiteral("good.nodes.test");
    script.delay = 0;
    const QList<NodePtr> candidates
        = { Node::sharedFromJson(NodeTlsServers::nodeJson(*servers.add(script), QStringLiteral("free"))) };
    NodeModel *nodes = rootModels().nodes;
    // The test nodes' authority, and short waits.
    nodes->nodeTestSetup().extraRoots = { servers.ca().certificate() };
    nodes->nodeTestSetup().attemptDeadline = std::chrono::milliseconds(1500);
    nodes->setRegionChoiceTiming(fastRegionChoiceTiming());
    FakeHost *host = fake.hosts().at(0);
    // Forgets the requests of the sign-in and of the connect press, so a user request found later
    // was made during the region choice.
    host->clearRequests();
    QCoro::Task<> choice = nodes->selectRegion(QStringLiteral("free"), QStringLiteral("jp"), candidates);
    waitOrThrow(std::move(choice), std::chrono::seconds(20));
    // The tunnel may still be up from the old node, so connected() alone could pass too early. The
    // region test must have ended as well.
    ASSERT_TRUE(waitUntil([&] { return vpn->connected() && !nodes->regionTestRunning; }, 10000));
    ASSERT_TRUE(nodes->selection.has_value());
    EXPECT_EQ(nodes->selection->selected->host, QStringLiteral("good.nodes.test"));
    ASSERT_TRUE(
        waitUntil([&] { return !host->requestsTo(QStringLiteral("/api/v3/user/get")).isEmpty(); }, 5000));
    // The last request is the one checked, in case the choice leads to more than one refresh. Its
    // node parameter joins host and type with a bar, here "good.nodes.test|free", and so names the
    // new node and not the loopback one.
    const FakeRequest refresh = host->requestsTo(QStringLiteral("/api/v3/user/get")).last();
    EXPECT_EQ(refresh.params.value(QStringLiteral("used")), QJsonValue(true));
    EXPECT_EQ(
        refresh.params.value(QStringLiteral("node")).toString(), QStringLiteral("good.nodes.test|free"));
    closeDialogs();
}
