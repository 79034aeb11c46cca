/*
 * Tests the controller of the tray icon against a fake status bar, which stores what it is given
 * and emits the user's clicks on demand. The fixture builds the app over a simulated tunnel,
 * installs a controller on the fake bar and a real window, and collects exit codes. Tests then
 * change the window, the VPN model or the bar and look at the menu, icon, tooltip and window that
 * result; where the result comes on a later turn of the event loop, they wait for it. One test
 * adds a second controller on the real desktop status bar, over a private session bus.
 */
#include "app/app_graph.h"
#include "app/app_root.h"
#include "app/notification_wiring.h"
#include "app/tray_controller.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "platform/method_channel.h"
#include "platform/router.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "platform/status_bar.h"
#include "platform/system_status_bar.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/network/tray_status.h"
#include "tests/app/status_notifier_watcher.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/task_wait.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Records what the controller hands to the status bar.
class RecordingStatusBar final : public StatusBar
{
public:
    // Tests that write this field directly change the answer silently; setAvailable() also tells
    // the listeners.
    bool available = true;
    QString icon;
    QList<StatusBarItem> menu;
    QString toolTip;
    int menuPopUps = 0;

    bool isAvailable() const override { return available; }
    void setIcon(const QString &path) override { icon = path; }
    void setMenu(const QList<StatusBarItem> &items) override { menu = items; }
    void setToolTip(const QString &text) override { toolTip = text; }
    void popUpMenu() override { ++menuPopUps; }
    // Title and body are joined into one string, so a single comparison checks both: "Title" and
    // "Body" are stored as "Title|Body".
    void showMessage(const QString &title, const QString &body) override { messages << title + "|" + body; }
    QStringList messages;

    // Flattens the menu to text with "-" for a separator, so that its content and order can be
    // compared as one list.
    QStringList labels() const
    {
        QStringList out;
        for (const StatusBarItem &item : menu)
            out << (item.separator ? QStringLiteral("-") : item.label);
        return out;
    }
    void press(Qt::MouseButton button) { Q_EMIT iconPressed(button); }
    void setAvailable(bool now)
    {
        // The flag changes before the signal goes out, so a listener that calls isAvailable()
        // while handling it gets the new answer.
        available = now;
        Q_EMIT availabilityChanged();
    }
    // The id is not looked up in the current menu, so a click can be sent whether or not the menu
    // holds that item.
    void click(int id) { Q_EMIT itemClicked(id); }
};

class Tray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Router state and registry outlive a single test, so both are cleared before anything new
        // is registered.
        routerReady().resetForTests();
        ServiceRegistry::instance().resetForTests();
        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        vpn = new VpnModel;
        VpnModel::Timing fast;
        fast.statusPollInterval = std::chrono::milliseconds(2);
        vpn->setTiming(fast);
        // The model is registered with its short poll interval already set, before the graph and
        // the root are built, so neither runs without it.
        ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
        buildAppGraph(AppBoundaries {}, nullptr);
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        root = std::make_unique<AppRootState>();
        root->router()->setMounted(true);
        window.resize(420, 720);
        window.show();
        tray = std::make_unique<TrayController>(&bar, &window);
        // Quitting is recorded here instead of ending the test process.
        tray->setExit([this](int code) { exitCodes << code; });
        tray->install();
    }
    void TearDown() override
    {
        // The controller goes first, because it was given the addresses of the bar and the window.
        // The tunnel host goes after the settle, so work still queued from the root and the
        // registry can run while the host exists.
        tray.reset();
        root.reset();
        ServiceRegistry::instance().resetForTests();
        routerReady().resetForTests();
        settle(10);
        tunnel.reset();
        // The handler is cleared by channel name, so that no later call on the channel reaches the
        // host destroyed just above.
        MethodChannel(QString::fromLatin1(VpnModel::kChannelName)).setMethodCallHandler({});
    }
    // updateMenu() returns a task; waiting for it means that bar.menu holds the finished menu when
    // this returns.
    void rebuild() { waitOrThrow(tray->updateMenu()); }

    // The bar and the window are declared before the controller that points to them, so they would
    // outlive it even without the explicit resets.
    RecordingStatusBar bar;
    QWindow window;
    std::unique_ptr<SimulatedTunnelHost> tunnel;
    // Not deleted by the fixture: the pointer is handed to the registry in SetUp() and must not be
    // used once the registry has been reset.
    VpnModel *vpn = nullptr;
    std::unique_ptr<AppRootState> root;
    std::unique_ptr<TrayController> tray;
    QList<int> exitCodes;
};

} // namespace

TEST(TrayStatus, KeysFollowTunnelInternetAndVerification)
{
    // Internet status 0 and -1 give the same keys. A running verification adds
    // "tray_status_validating" in front, but not when the tunnel is up and the internet is
    // verified: connected, 1 and 2 verifications give "tray_status_connected" alone.
    const struct
    {
        bool connected;
        int internet;
        int verifications;
        QStringList keys;
    } rows[] = {
        { true, 1, 0, { "tray_status_connected" } },
        { true, 0, 0, { "tray_status_internet_unverified", "tray_status_connected" } },
        { true, -1, 0, { "tray_status_internet_unverified", "tray_status_connected" } },
        { true, 0, 1,
            { "tray_status_validating", "tray_status_internet_unverified", "tray_status_connected" } },
        { true, 1, 2, { "tray_status_connected" } },
        { false, 1, 1,
            { "tray_status_validating", "tray_status_internet_unverified", "tray_status_connected" } },
    };
    for (const auto &row : rows)
        EXPECT_EQ(trayStatusKeys(row.connected, row.internet, row.verifications), row.keys)
            << row.connected << " " << row.internet << " " << row.verifications;
}

TEST_F(Tray, MenuFollowsWindowTunnelAndRegion)
{
    const LocaleModel &l = LocaleModel::instance();
    const QString show = l.translate("tray_show"), hideLabel = l.translate("tray_hide"),
                  quit = l.translate("tray_quit");
    NodeModel *nodes = root->nodeModel();
    // Names are filed by language first, and "en" is the language chosen in SetUp(). There is no
    // entry for "us_la" or "zz", which is what the last two rows rely on.
    nodes->regionNames[QStringLiteral("en")][QStringLiteral("jp")] = QStringLiteral("Japan");
    nodes->regionNames[QStringLiteral("en")][QStringLiteral("us")] = QStringLiteral("United States");
    // Literal texts: the status line carries the region's name.
    const struct
    {
        bool windowShown;
        bool connected;
        int internet;
        QString region;
        QString status;
        bool checkIcon;
    } rows[] = {
        { true, false, 0, "jp", "Not connected", false },
        { false, false, 0, "jp", "Not connected", false },
        { true, true, 1, "jp", "Connected to Japan", true },
        { true, true, 0, "jp", "Connected to Japan, internet not verified", false },
        // A region without a name of its own goes by its country's.
        { true, true, 1, "us_la", "Connected to United States", true },
        // A region without a name anywhere shows its code.
        { false, true, -1, "zz", "Connected to zz, internet not verified", false },
    };
    for (const auto &row : rows) {
        row.windowShown ? window.show() : window.hide();
        vpn->setConnected(row.connected);
        vpn->setInternetStatus(row.internet);
        nodes->selection = NodeSelection { QString(), row.region, nullptr };
        rebuild();
        waitOrThrow(tray->updateIcon());
        // A shown window gives six entries: status, separator, show, hide, separator, quit. A
        // hidden one gives five, without the hide label.
        QStringList expected { row.status, "-", show };
        if (row.windowShown)
            expected << hideLabel;
        expected << "-" << quit;
        EXPECT_EQ(bar.labels(), expected) << row.status.toStdString();
        // The first entry only informs, so it must not be clickable.
        EXPECT_EQ(bar.menu.first().disabled, true);
        // The check mark needs both a tunnel and a verified internet: connected with status 1
        // shows it, connected with status 0 does not.
        EXPECT_EQ(bar.icon.endsWith(QStringLiteral("app_icon_check.png")), row.checkIcon)
            << bar.icon.toStdString();
        EXPECT_TRUE(bar.toolTip.contains(row.status)) << bar.toolTip.toStdString();
        EXPECT_TRUE(bar.toolTip.contains(l.appName())) << bar.toolTip.toStdString();
    }
}

TEST_F(Tray, ItemsAreMadeOnceAndKeepTheirIds)
{
    rebuild();
    // Kept as a copy, because the next rebuild replaces bar.menu.
    const QList<StatusBarItem> first = bar.menu;
    window.hide();
    rebuild();
    // Hide is gone; the others keep their ids.
    ASSERT_EQ(bar.menu.size(), first.size() - 1);
    // The hide entry sits between the others, so the first and the last entry can be compared by
    // position even though the second menu is shorter.
    EXPECT_EQ(bar.menu.at(0).id, first.at(0).id);
    EXPECT_EQ(bar.menu.last().id, first.last().id);
}

TEST_F(Tray, ClicksShowHideAndQuit)
{
    window.hide();
    bar.press(Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    bar.press(Qt::RightButton);
    EXPECT_EQ(bar.menuPopUps, 1);
    bar.click(TrayController::Hide);
    EXPECT_FALSE(window.isVisible());
    // The test does not call rebuild() here: the menu must follow the hidden window by itself, on
    // a later turn of the event loop.
    ASSERT_TRUE(waitUntil(
        [this] { return !bar.labels().contains(LocaleModel::instance().translate("tray_hide")); }, 2000));
    bar.click(TrayController::Show);
    EXPECT_TRUE(window.isVisible());

    // Without a connected tunnel the last check of this test would prove nothing about quitting.
    vpn->setConnected(true);
    bar.click(TrayController::Quit);
    ASSERT_TRUE(waitUntil([this] { return !exitCodes.isEmpty(); }, 3000));
    EXPECT_EQ(exitCodes, QList<int> { 0 });
    EXPECT_FALSE(window.isVisible());
    // The tunnel goes down before the app ends.
    EXPECT_FALSE(vpn->connected());
}

// On the desktop the panel draws the icon's menu: a right press the panel
// hands to the icon becomes one request to open that menu, and a left press
// shows the window.
TEST_F(Tray, ARightPressOnTheDesktopIconOpensOneMenu)
{
    const std::unique_ptr<PrivateSessionBus> desk = PrivateSessionBus::start();
    if (!desk)
        GTEST_SKIP() << PrivateSessionBus::lastError().toStdString();
    // Panel and icon get separate connections, so the calls and signals between them travel over
    // the bus as they would between two programs.
    QDBusConnection panel = desk->connect(QStringLiteral("tray-panel"));
    SystemStatusBar desktop(desk->connect(QStringLiteral("tray-icon")));
    TrayController controller(&desktop, &window);
    controller.install();
    BusSignals requests;
    // The subscription comes before the first press, since D-Bus does not keep signals for late
    // listeners.
    ASSERT_TRUE(panel.connect(desktop.serviceName(), QStringLiteral("/MenuBar"),
        QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("ItemActivationRequested"), &requests,
        SLOT(record(QDBusMessage))));
    auto press = [&](const QString &method) {
        QDBusMessage call = QDBusMessage::createMethodCall(desktop.serviceName(),
            QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"), method);
        call << 5 << 5;
        // The icon is served from this same thread, so a blocking call would hold up its own
        // reply. The call's limit of 3000 ms is below the 4000 ms wait, so a missing reply ends as
        // an error that the next check reports.
        QDBusPendingCall pending = panel.asyncCall(call, 3000);
        waitUntil([&pending] { return pending.isFinished(); }, 4000);
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    };
    press(QStringLiteral("ContextMenu"));
    ASSERT_TRUE(waitUntil([&requests] { return !requests.received.isEmpty(); }, 3000));
    // The first request has arrived; the pause gives a second one time to show up before they are
    // counted.
    settle(50);
    EXPECT_EQ(requests.received.size(), 1) << "one menu";
    window.hide();
    press(QStringLiteral("Activate"));
    EXPECT_TRUE(waitUntil([this] { return window.isVisible(); }, 3000));
}

// The close button hides to the status bar when there is one, else quits:
// a hidden window is never left without a way back.
TEST_F(Tray, CloseButtonHidesWithAStatusBarElseQuits)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
    EXPECT_FALSE(window.isVisible());
    // Quitting takes a few turns of the event loop, so the empty list means something only after a
    // pause.
    settle(20);
    EXPECT_TRUE(exitCodes.isEmpty());

    window.show();
    // No signal is sent here, so the controller has to ask the bar at the moment of closing.
    bar.available = false;
    QCloseEvent again;
    QCoreApplication::sendEvent(&window, &again);
    ASSERT_TRUE(waitUntil([this] { return !exitCodes.isEmpty(); }, 3000));
    EXPECT_EQ(exitCodes, QList<int> { 0 });
}

// A panel that comes after the start, and goes again: the close button
// follows the icon as it is now, and a window hidden to a vanished icon
// comes back.
TEST_F(Tray, TheCloseButtonFollowsTheStatusBarAsItComesAndGoes)
{
    bar.setAvailable(false);
    settle(20);
    // Emptied so that the wait below can only be met by a menu set after the bar came back.
    bar.menu.clear();
    bar.setAvailable(true);
    ASSERT_TRUE(waitUntil([this] { return !bar.menu.isEmpty(); }, 3000)) << "the icon got its menu";
    // Qt would otherwise end the application once its last window is closed.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
    EXPECT_FALSE(window.isVisible());

    bar.setAvailable(false);
    // No wait is needed: the signal is delivered directly, so the window is back before
    // setAvailable() returns.
    EXPECT_TRUE(window.isVisible()) << "no icon is left to bring it back";
    QCloseEvent again;
    QCoreApplication::sendEvent(&window, &again);
    ASSERT_TRUE(waitUntil([this] { return !exitCodes.isEmpty(); }, 3000));
    EXPECT_EQ(exitCodes, QList<int> { 0 });
}

TEST_F(Tray, WithoutANotificationServiceTheBalloonShowsTheNoticeAndItsClickIsTheTap)
{
    DesktopNotifier::Fallback fallback = notificationFallback();
    EXPECT_TRUE(fallback.available());
    int taps = 0;
    fallback.show(QStringLiteral("Title"), QStringLiteral("Body"), [&] { ++taps; });
    EXPECT_EQ(bar.messages, QStringList { QStringLiteral("Title|Body") });
    Q_EMIT bar.messageClicked();
    EXPECT_EQ(taps, 1);
    Q_EMIT bar.messageClicked();
    EXPECT_EQ(taps, 1) << "a click belongs to one balloon";

    bar.available = false;
    EXPECT_FALSE(fallback.available());
    // Counted beforehand, so the check below holds whatever dialogs are open already.
    const int open = DialogHost::instance().openCount();
    fallback.show(QStringLiteral("Title"), QStringLiteral("Body"), [&] { ++taps; });
    // Still the one message from before: the second notice did not go to the bar.
    EXPECT_EQ(bar.messages.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return DialogHost::instance().openCount() == open + 1; }, 3000))
        << "without a status-bar icon the notice shows in the window";
    DialogHost::instance().popTop();
    settle(20);
    EXPECT_EQ(taps, 1) << "closing the notice is no tap";
}
