// The presenter that services below the shell show their messages through.
#include "platform/router_entry.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/dialogs/shell_dialog_presenter.h"
#include "tests/shell/dialog_fixture.h"

#include <QCoroTask>

namespace {

using ShellPresenter = DialogFixture;

// The call only starts the dialog: its task stays pending until a button answers, so the test
// reads the open dialog's state in between and collects the answer at the end.
TEST_F(ShellPresenter, ShowsTheSharedMessageDialogAndAnswersItsButton)
{
    ShellDialogPresenter presenter;
    DialogPresenter::Message message;
    message.header = QStringLiteral("error");
    message.title = QStringLiteral("Logged out");
    message.titleColor = QColor::fromRgba(0xFFF44336);
    message.message = QStringLiteral("This device was signed out.");
    message.dismissLabel = QStringLiteral("Continue");
    message.closeIcon = true;
    auto task = presenter.showMessage(message);
    // Gives the dialog time to open, since the open count and the router's top entry are read
    // right after.
    QmlHarness::settle(30);
    ASSERT_EQ(open(), 1);
    auto *state = qobject_cast<PopupDialogState *>(router.topEntry()->state());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->property("headerView").toString(), QStringLiteral("ErrorImage"));
    EXPECT_EQ(state->property("title").toString(), QStringLiteral("Logged out"));
    EXPECT_EQ(state->titleColor(), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(state->message(), QStringLiteral("This device was signed out."));
    EXPECT_EQ(state->dismissLabel(), QStringLiteral("Continue"));
    EXPECT_TRUE(state->property("closeButton").toBool());
    click(QStringLiteral("popup_dismiss_button"));
    // The click has to come before this wait, which blocks until the task finishes; nothing else
    // here would finish it. The dismiss button answers true, and the dialog must be gone
    // afterwards.
    EXPECT_EQ(QCoro::waitFor(task), QVariant(true));
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

} // namespace
