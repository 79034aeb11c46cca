#include "account/user_model.h"
#include "connection/internet_test_config.h"
#include "connection/node_model.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "platform/analytics_memory_sink.h"
#include "platform/simulated_tunnel_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/location_upsell_state.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/root_models.h"
#include "tests/shell/network/bring_up_fixture.h"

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
        InternetTestConfig::resetForTests();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        tunnel->setPollsUntilUp(0);
        BuiltinConfig::setOverride(QStringLiteral("tunnel_proxy_port"), int(tunnel->proxyPort()));
        auto sink = std::make_unique<AnalyticsMemorySink>();
        events = sink.get();
        ServiceRegistry::instance().registerInstance<AnalyticsService>(new AnalyticsService(std::move(sink)));
        vpn = new VpnModel;
        vpn->setHelperModeForTests(true);
        VpnModel::Timing fast;
        fast.statusPollInterval = std::chrono::milliseconds(2);
        fast.probeTimeout = std::chrono::milliseconds(5000);
        vpn->setTiming(fast);
        ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
        HomePageState::verificationWaitStep = std::chrono::milliseconds(20);
        HomePageState::setRouteOpener([this](const QString &name, const QVariantMap &args) {
            opened << name + ':' + args.value("type").toString();
        });
        home = new HomePageState(root->router(), root.get());
    }
    void TearDown() override
    {
        HomePageState::verificationWaitStep = std::chrono::milliseconds(500);
        HomePageState::setRouteOpener({});
        BringUpFixture::TearDown();
        tunnel.reset();
        InternetTestConfig::resetForTests();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
    }
    void ready()
    {
        activeHosts() << fake.hosts().at(0)->httpBase();
        setCurrentHost(fake.hosts().at(0)->httpBase());
        setAppContextReady(true);
    }
    void selectNode()
    {
        NodeSelection selection;
        selection.type = QStringLiteral("free");
        selection.region = QStringLiteral("jp");
        selection.selected = std::make_shared<Node>(Node::fromJson(QJsonObject {
            { "ip", "127.0.0.1" }, { "port", "8443" }, { "type", "free" }, { "name", "jp-1" } }));
        rootModels().nodes->selection = selection;
    }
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
    template <class T> T *openDialog() const
    {
        for (QObject *state : dialogs()) {
            if (auto *typed = qobject_cast<T *>(state))
                return typed;
        }
        return nullptr;
    }
    void press() { waitOrThrow(home->toggleConnection(), std::chrono::seconds(20)); }

    std::unique_ptr<SimulatedTunnelHost> tunnel;
    AnalyticsMemorySink *events = nullptr;
    VpnModel *vpn = nullptr;
    HomePageState *home = nullptr;
    QStringList opened;
};

} // namespace

TEST_F(HomeConnect, APressConnectsThroughTheTunnelCommandsAndTheNextOneDisconnects)
{
    selectNode();
    EXPECT_EQ(home->connectionState(), "disconnected");
    press();
    EXPECT_TRUE(tunnel->isUp());
    EXPECT_FALSE(home->busy());
    EXPECT_EQ(home->connectionState(), "connected");
    EXPECT_TRUE(home->lastTapAt().isValid());
    const QStringList methods = tunnel->calledMethods();
    for (const char *method : { "set_token", "set_hive", "set_force_routing" })
        EXPECT_LT(methods.indexOf(QString::fromLatin1(method)), methods.indexOf("on")) << method;
    EXPECT_EQ(eventNames(), (QStringList { "connection_click:on", "connection_on" }));
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();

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
    tunnel->setCallDelay("on", 150);
    QCoro::Task<> first = home->toggleConnection();
    EXPECT_TRUE(home->busy());
    EXPECT_EQ(home->connectionState(), "connecting");
    waitOrThrow(home->toggleConnection());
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
    dialog->dismiss();
    ASSERT_TRUE(waitUntil([this] { return !opened.isEmpty(); }, 3000));
    EXPECT_EQ(opened, QStringList { "nodes:regular" });
    EXPECT_EQ(tunnel->callCount("on"), 0);
}

// No text for the code itself: the general texts, with the code in them.
TEST_F(HomeConnect, AnErrorCodeFromOnShowsTheConnectionErrorWithTheCode)
{
    selectNode();
    tunnel->scriptReply("on", "1003");
    press();
    EXPECT_EQ(eventNames(), QStringList { "connection_click:on" });
    ASSERT_TRUE(waitUntil([this] { return openDialog<PopupDialogState>() != nullptr; }, 3000));
    PopupDialogState *dialog = openDialog<PopupDialogState>();
    const LocaleModel &locale = LocaleModel::instance();
    EXPECT_EQ(dialog->property("title").toString(), locale.translate("connection_failed_title"));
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
    QCoro::Task<> running = home->toggleConnection();
    ASSERT_TRUE(waitUntil([this] { return vpn->connected(); }, 5000));
    settle(150);
    EXPECT_TRUE(home->busy()) << "the verification has not decided";
    EXPECT_EQ(home->connectionState(), "connecting");
    vpn->setInternetStatus(1);
    waitOrThrow(std::move(running), std::chrono::seconds(5));
    EXPECT_FALSE(home->busy());
    EXPECT_EQ(home->connectionState(), "connected");
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

TEST_F(HomeConnect, ConnectionStateText)
{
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
    tunnel->scriptReply("access", "5");
    waitOrThrow(vpn->requestAccess());
    home->showAccessErrorIfNeeded();
    ASSERT_TRUE(waitUntil([this] { return openDialog<PopupDialogState>() != nullptr; }, 3000));
    EXPECT_EQ(openDialog<PopupDialogState>()->message(),
        LocaleModel::instance().translate("vpn_access_error_msg", std::nullopt, { { "error_code", "5" } }));
    closeDialogs();
    tunnel->scriptReply("access", "0");
    waitOrThrow(vpn->requestAccess());
    home->showAccessErrorIfNeeded();
    settle(50);
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

// A text of the code's own comes before the general one.
TEST_F(HomeConnect, TheConnectionErrorPrefersTheTextsOfItsCode)
{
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
