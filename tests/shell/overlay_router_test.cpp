/*
 * Checks that dialogs shown through DialogHost become entries of the router's root navigator and
 * that each way of closing them finishes the waiting task with the right value. A popup dismissed
 * through its state answers true, while a cancel, a tap on the barrier, Escape or an overlay
 * dismissed from code gives an invalid value. Where dialogs are stacked, only the top one may
 * leave: an overlay dismissed lower down waits until it is uncovered. The number of routes is the
 * common measure of what is open.
 */
#include "platform/router.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "tests/shell/dialog_fixture.h"
#include "tests/shell/shell_test_print.h"
#include "tests/support/qml_harness.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace {

// With the app's router the shared dialogs are routes on its root navigator,
// drawn by the root view's dialog layer.
class OverlayRouter : public DialogFixture
{
protected:
    // Counts routes and not drawn items, so it can be read straight after show(), before the
    // window has had time to build the dialog.
    int dialogs() const { return int(router.rootNavigator()->dialogs().size()); }
};

TEST_F(OverlayRouter, DialogsAnswerThroughTheirRoute)
{
    auto *popup = new PopupDialogState;
    auto answered = DialogHost::instance().show(QStringLiteral("PopupDialog"), popup);
    // The route is there as soon as show() returns; the task stays pending until the dialog is
    // closed.
    ASSERT_EQ(dialogs(), 1);
    popup->dismiss();
    EXPECT_EQ(QCoro::waitFor(answered), QVariant(true));

    auto *confirm = new AppDialogState;
    // A check that returns false turns confirm() into a no-op: the route stays and the task is not
    // finished, so cancel() is still able to answer it.
    confirm->setConfirmCheck([] { return false; });
    auto refused = DialogHost::instance().show(QStringLiteral("AppDialog"), confirm);
    confirm->confirm();
    EXPECT_EQ(dialogs(), 1);
    confirm->cancel();
    EXPECT_FALSE(QCoro::waitFor(refused).isValid());
    EXPECT_EQ(dialogs(), 0);
}

TEST_F(OverlayRouter, DismissedOverlayWaitsForTheRouteAboveIt)
{
    LoadingOverlay overlay;
    auto busy = overlay.show();
    auto *top = new PopupDialogState;
    auto message = DialogHost::instance().show(QStringLiteral("PopupDialog"), top);
    ASSERT_EQ(dialogs(), 2);
    // The request is remembered, not carried out. Taking the overlay out now would remove a route
    // from under the popup.
    overlay.dismiss();
    QmlHarness::settle(20);
    EXPECT_EQ(dialogs(), 2);
    top->dismiss();
    EXPECT_EQ(QCoro::waitFor(message), QVariant(true));
    // The overlay closes on a later turn of the event loop, not inside the popup's own dismissal.
    QmlHarness::settle(20);
    EXPECT_EQ(dialogs(), 0);
    EXPECT_FALSE(QCoro::waitFor(busy).isValid());
}

// Drawn by the root view's dialog layer: taps on the dialog stay in it, a tap
// on the barrier dismisses it.
TEST_F(OverlayRouter, DialogLayerTapsInsideAndOutside)
{
    auto *state = new PopupDialogState;
    state->setTitle(QStringLiteral("Title"));
    state->setMessage(QStringLiteral("A long enough message to tap on."));
    auto task = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
    QmlHarness::settle(50);
    QQuickItem *title = DialogFixture::find(harness.window()->contentItem(), QStringLiteral("popupTitle"));
    ASSERT_TRUE(title);
    // The dialog is given the window less the standard insets.
    QQuickItem *view = title;
    // Climbs from the title to the nearest ancestor that has the size properties, so the test does
    // not depend on how deeply the title is nested.
    while (view && !view->property("availableHeight").isValid())
        view = view->parentItem();
    ASSERT_TRUE(view);
    // For a window of 420 by 720 this leaves 340 by 672.
    EXPECT_EQ(view->property("availableWidth").toReal(), 420 - 80);
    EXPECT_EQ(view->property("availableHeight").toReal(), 720 - 48);
    // The point lies halfway along the title and 5 below its top edge, mapped to scene coordinates
    // because the click is sent to the window.
    QTest::mouseClick(
        harness.window(), Qt::LeftButton, {}, title->mapToScene(QPointF(title->width() / 2, 5)).toPoint());
    QmlHarness::settle(20);
    EXPECT_EQ(dialogs(), 1) << "a tap on the dialog keeps it open";
    // A point close to the window's corner falls in the inset around the dialog and so hits the
    // barrier.
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, QPoint(6, 6));
    QmlHarness::settle(20);
    EXPECT_EQ(dialogs(), 0);
    EXPECT_FALSE(QCoro::waitFor(task).isValid());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// Escape closes a dismissible dialog on top with no value, but never the busy
// overlay nor a dialog lying under it.
TEST_F(OverlayRouter, EscapeClosesOnlyADismissibleTopDialog)
{
    // Key handling depends on focus, which needs an active window.
    harness.window()->requestActivate();

    auto *below = new PopupDialogState;
    auto belowTask = DialogHost::instance().show(QStringLiteral("PopupDialog"), below);
    LoadingOverlay overlay;
    auto busy = overlay.show();
    QmlHarness::settle(50);
    ASSERT_EQ(dialogs(), 2);
    // Both routes have to survive: the overlay ignores the key, and it must not be passed down to
    // the popup, which would accept it.
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    QmlHarness::settle(20);
    EXPECT_EQ(dialogs(), 2) << "the busy overlay ignores escape";

    overlay.dismiss();
    QmlHarness::settle(50);
    ASSERT_EQ(dialogs(), 1);
    // The same key now closes the popup, since nothing lies above it any more.
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    QmlHarness::settle(20);
    ASSERT_EQ(dialogs(), 0);
    EXPECT_FALSE(QCoro::waitFor(belowTask).isValid());
    EXPECT_FALSE(QCoro::waitFor(busy).isValid());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

} // namespace
