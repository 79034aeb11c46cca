#include "app_dialog_state.h"
#include "dialog_host.h"
#include "loading_overlay.h"
#include "popup_dialog_state.h"
#include "qml_harness.h"
#include "router.h"
#include "shell_test_print.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace {

// With the app's router the shared dialogs are routes on its root navigator.
class OverlayRouter : public ::testing::Test
{
protected:
    void SetUp() override { DialogHost::setRouter(&router); }
    void TearDown() override { DialogHost::setRouter(nullptr); }
    int dialogs() const { return int(router.rootNavigator()->dialogs().size()); }

    Router router { Router::Options {} };
};

TEST_F(OverlayRouter, DialogsAnswerThroughTheirRoute)
{
    auto *popup = new PopupDialogState;
    auto answered = DialogHost::instance().show(QStringLiteral("PopupDialog"), popup);
    ASSERT_EQ(dialogs(), 1);
    popup->dismiss();
    EXPECT_EQ(QCoro::waitFor(answered), QVariant(true));

    auto *confirm = new AppDialogState;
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
    overlay.dismiss();
    QmlHarness::settle(20);
    EXPECT_EQ(dialogs(), 2);
    top->dismiss();
    EXPECT_EQ(QCoro::waitFor(message), QVariant(true));
    QmlHarness::settle(20);
    EXPECT_EQ(dialogs(), 0);
    EXPECT_FALSE(QCoro::waitFor(busy).isValid());
}

} // namespace
