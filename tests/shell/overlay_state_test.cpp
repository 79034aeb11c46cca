/*
 * Follows a LoadingOverlay handle through its life: dismissed before it is shown, shown and closed
 * from code, closed by its own button, and held open by a dialog above it. A handle is good for
 * one showing, and the task from show() ends with an invalid value unless the user pressed the
 * button, which gives true. Dismissal may be repeated, but the view goes only on a later turn of
 * the event loop and only when nothing covers it.
 */
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "tests/shell/dialog_fixture.h"
#include "tests/shell/shell_test_print.h"

#include <QCoroTask>

namespace {

using OverlayState = DialogFixture;

TEST_F(OverlayState, DismissedBeforeShownNeverShows)
{
    LoadingOverlay overlay;
    overlay.dismiss();
    // An early dismissal is final: it bars any later show() on this handle.
    EXPECT_FALSE(overlay.mayShow());
    EXPECT_FALSE(overlay.holderAlive());
    auto task = overlay.show(QStringLiteral("Working"));
    QmlHarness::settle(20);
    EXPECT_EQ(open(), 0);
    // The refused show() still has to finish its task, or a caller awaiting it would hang.
    EXPECT_FALSE(QCoro::waitFor(task).isValid());
    overlay.dismiss(); // harmless again
}

TEST_F(OverlayState, ShowsOnceAndClosesFromCode)
{
    LoadingOverlay overlay;
    auto task = overlay.show(QStringLiteral("Connecting to the server"));
    QmlHarness::settle(30);
    ASSERT_EQ(open(), 1);
    // No button text was passed to show(), so there is no button.
    EXPECT_FALSE(shown(QStringLiteral("popup_dismiss_button")));

    // The user cannot take it away.
    clickOutside();
    pressEscape();
    EXPECT_EQ(open(), 1);

    // A second show on the same handle does nothing.
    auto second = overlay.show();
    // The second task ends at once while the overlay is still open; if it followed the first one,
    // this wait would block.
    EXPECT_FALSE(QCoro::waitFor(second).isValid());
    EXPECT_EQ(open(), 1);

    overlay.dismiss();
    QmlHarness::settle(20);
    EXPECT_EQ(open(), 0);
    EXPECT_FALSE(QCoro::waitFor(task).isValid());
    EXPECT_FALSE(overlay.holderAlive()) << "the closed view releases the holder";
    overlay.dismiss();
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(OverlayState, DismissRightAfterShowClosesOnTheNextTurn)
{
    LoadingOverlay overlay;
    auto task = overlay.show();
    // No event loop turn lies between the two calls, so the dismissal arrives before the view has
    // had time to settle.
    overlay.dismiss();
    QmlHarness::settle(20);
    EXPECT_EQ(open(), 0);
    EXPECT_FALSE(QCoro::waitFor(task).isValid());
}

TEST_F(OverlayState, ItsOwnDismissButtonAnswersTrue)
{
    LoadingOverlay overlay;
    // The second argument is the button's text, and giving one is what makes the button appear.
    auto task = overlay.show(QStringLiteral("Downloading"), QStringLiteral("Hide"));
    QmlHarness::settle(30);
    click(QStringLiteral("popup_dismiss_button"));
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(QCoro::waitFor(task), QVariant(true));
}

TEST_F(OverlayState, WaitsUntilADialogAboveItHasGone)
{
    LoadingOverlay overlay;
    auto busy = overlay.show();
    QmlHarness::settle(20);
    auto *message = new PopupDialogState;
    message->setMessage(QStringLiteral("On top"));
    auto top = DialogHost::instance().show(QStringLiteral("PopupDialog"), message);
    QmlHarness::settle(30);
    ASSERT_EQ(open(), 2);

    overlay.dismiss();
    QmlHarness::settle(20);
    EXPECT_EQ(open(), 2) << "the dialog above stays, and so does the overlay under it";

    // The overlay was shown without a button text, so this name can only match the button of the
    // popup on top.
    click(QStringLiteral("popup_dismiss_button"));
    EXPECT_EQ(QCoro::waitFor(top), QVariant(true));
    QmlHarness::settle(20);
    EXPECT_EQ(open(), 0) << "uncovered, the dismissed overlay closes itself";
    EXPECT_FALSE(QCoro::waitFor(busy).isValid());
}

} // namespace
