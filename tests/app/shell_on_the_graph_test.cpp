/*
 * Runs the whole app on a test graph in a real window and drives it with mouse clicks.
 * startAndAgree() brings it past the consent dialog and the greeting to "/", and sets root,
 * through which the other helpers reach the router and its open dialogs. Tests then open a page or
 * route, tap items by object name and read the state of the popup that appears. What follows a tap
 * may take time, so the helpers and tests wait with a limit instead of checking at once.
 */
#include "api/remote_config.h"
#include "app/app_root.h"
#include "app/app_shell.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/consent_dialog_state.h"
#include "shell/network/network_repair.h"
#include "shell/routes/open_route.h"
#include "shell/theme/brand_theme.h"
#include "tests/fake_service/fake_host.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString tr_(const char *key)
{
    return LocaleModel::instance().translate(QString::fromLatin1(key));
}

// The app started on the test graph in a window of its own; the test taps
// what a person would tap.
class ShellOnTheGraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(AppShell::kWindowSize);
        m_window.show();
    }
    // The timing is shared by the whole process, and the repair test shortens it.
    void TearDown() override { NetworkRepair::timing() = {}; }

    // Starts the app, agrees to the consent dialog and closes the greeting.
    void startAndAgree(AppShell &shell)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        m_graph.startUp(shell);
        ASSERT_EQ(shell.mountedType(), QStringLiteral("AppRoot"));
        root = AppRootState::current();
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialog<ConsentDialogState>() != nullptr; }, 20000));
        dialog<ConsentDialogState>()->confirm();
        ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return popupTitled(tr_("notice_home_title")) != nullptr; }, 10000));
        popupTitled(tr_("notice_home_title"))->closeWithoutValue();
        // The greeting must be gone from the navigator before the test goes on, or it could still
        // be in the way of the first click.
        ASSERT_TRUE(waitUntil([&] { return popupTitled(tr_("notice_home_title")) == nullptr; }, 5000));
    }
    // Each navigator entry carries its state object in a "state" property. The first state of type
    // T is returned, or null when no such dialog is open.
    template <class T> T *dialog() const
    {
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            if (auto *state = qobject_cast<T *>(entry->property("state").value<QObject *>()))
                return state;
        }
        return nullptr;
    }
    // Several popups share one state type, so they are told apart by their translated title.
    PopupDialogState *popupTitled(const QString &title) const
    {
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            auto *state = qobject_cast<PopupDialogState *>(entry->property("state").value<QObject *>());
            if (state && state->property("title").toString() == title)
                return state;
        }
        return nullptr;
    }
    // Searches depth first and returns the first match. A hidden item ends the search of its whole
    // subtree, so a name that is also used on a hidden page is not found there.
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // Clicks the visible item of that name, once it is there.
    bool tap(const QString &name)
    {
        // The search is repeated until the item appears or 5 seconds pass, since a page may still
        // be building its items.
        QQuickItem *item = nullptr;
        if (!waitUntil([&] { return (item = find(m_window.contentItem(), name)); }, 5000))
            return false;
        // Clicks the middle of the item in window coordinates: an unscaled item of 40 by 20 at
        // (100, 50) is clicked at (120, 60).
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle(30);
        return true;
    }
    bool openPage(const QString &name)
    {
        root->router()->push(root->router()->namedLocation(name));
        // Only the start of the location is compared, so a location with something after the page
        // name passes too.
        return waitUntil(
            [&] { return root->router()->location().startsWith(QStringLiteral("/") + name); }, 5000);
    }

    // Members are destroyed from the last to the first, so the window and the engine go before the
    // graph.
    TestAppGraph m_graph;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    // Borrowed from the mounted root view; null until startAndAgree() has run.
    AppRootState *root = nullptr;
};

} // namespace

// The popups a page shows a few times carry the box that stops them: ticked
// once, the count goes to the limit and the popup stays away.
TEST_F(ShellOnTheGraph, CountedPopupsShowTheirBoxAndTheBoxStopsThem)
{
    AppShell shell(&m_engine, &m_window);
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell));
    struct Row
    {
        const char *page;
        std::function<QString()> target; // what to tap for the popup
        const char *title;
        const char *header;
        std::function<QRgb()> titleColour;
        const char *dismiss;
        const char *countKey;
    };
    VpnModel &vpn = ServiceRegistry::instance().get<VpnModel>();
    // The targets are functions because the routing tile depends on the mode at the time of the
    // tap. With a mode key that starts with "global" the split tile is tapped, otherwise the
    // global one, so the tap always asks for a change.
    const Row rows[] = {
        { "nodes", [] { return QStringLiteral("nodesTab_2"); }, "regular_vs_vip_title", "AccentDialogIcon",
            [] { return currentTheme()->accentColor().rgba(); }, "popup_dismiss", "nodeDiffPopupCount" },
        { "routingMode",
            [&vpn] {
                return QStringLiteral("routingModeTile_")
                    + (vpn.modeKey().startsWith(QStringLiteral("global"))
                            ? QStringLiteral("split_proxy_domain_included")
                            : QStringLiteral("global_proxy"));
            },
            "routing_mode_title", "WarningDialogIcon", [] { return QRgb(0xFFFBC02D); }, "confirm",
            "routeModePopupCount" },
    };
    PrefsStore &prefs = ServiceRegistry::instance().get<PrefsStore>();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.page);
        ASSERT_TRUE(openPage(QString::fromLatin1(row.page))) << root->router()->location().toStdString();
        settle(200);
        ASSERT_TRUE(tap(row.target()));
        PopupDialogState *popup = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (popup = popupTitled(tr_(row.title))) != nullptr; }, 5000));
        EXPECT_EQ(popup->property("headerView").toString(), QString::fromLatin1(row.header));
        EXPECT_EQ(popup->shownTitleColor().rgba(), row.titleColour());
        EXPECT_EQ(popup->dismissLabel(), tr_(row.dismiss));
        EXPECT_TRUE(popup->hasCheckbox());
        EXPECT_EQ(popup->property("checkboxLabel").toString(), tr_("not_show_again"));
        ASSERT_TRUE(tap(QStringLiteral("popupCheckboxRow")));
        EXPECT_EQ(popup->checkboxValue(), QVariant(true));
        ASSERT_TRUE(tap(QStringLiteral("popup_dismiss_button")));
        EXPECT_TRUE(waitUntil([&] { return popupTitled(tr_(row.title)) == nullptr; }, 5000));
        // A count that has not been stored reads as -1, so a missing key is not taken for a count
        // of 0.
        EXPECT_TRUE(waitUntil(
            [&] {
                return prefs.getInt(QString::fromLatin1(row.countKey)).value_or(-1)
                    == RemoteConfig::popupDisplayLimit();
            },
            5000));
        // Stopped: the next tap shows nothing.
        ASSERT_TRUE(tap(row.target()));
        // The absence of a popup cannot be waited for, so it gets 200 ms in which it could have
        // appeared.
        settle(200);
        EXPECT_EQ(popupTitled(tr_(row.title)), nullptr);
    }
}

// The menu's network repair, with every API host down: the confirmation,
// the checks, and the failure told to the user.
TEST_F(ShellOnTheGraph, AMenuRepairWithEveryHostDownShowsTheFailure)
{
    AppShell shell(&m_engine, &m_window);
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell));
    // Short timing keeps the failing repair quick. The hosts are stopped only now, because the way
    // to the home page needed them.
    NetworkRepair::timing() = { 2, 10ms };
    for (FakeHost *host : m_graph.fake().hosts())
        host->stop();
    // As a menu row opens it.
    openRoute(QStringLiteral("repairNetwork"), rootRouteContext());
    const QString confirmTitle = LocaleModel::instance().translateFirst(
        { QStringLiteral("repair_network_title"), QStringLiteral("repair_network") });
    ASSERT_TRUE(waitUntil([&] { return popupTitled(confirmTitle) != nullptr; }, 5000));
    // In the confirmation this button goes on with the repair; the failure popup awaited next
    // depends on the tap.
    ASSERT_TRUE(tap(QStringLiteral("popup_dismiss_button")));
    PopupDialogState *failure = nullptr;
    // The checks run before the failure is told, hence the longer limit of 30 seconds.
    ASSERT_TRUE(waitUntil(
        [&] { return (failure = popupTitled(tr_("repair_network_fail_title"))) != nullptr; }, 30000));
    EXPECT_EQ(failure->property("headerView").toString(), QStringLiteral("WarningDialogIcon"));
    EXPECT_EQ(failure->shownTitleColor().rgba(), QRgb(0xFFFBC02D));
    EXPECT_EQ(failure->message(), tr_("repair_network_fail_msg"));
}
