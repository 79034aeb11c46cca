/*
 * Follows the sharing buttons through the real route table and checks the location, the extra data
 * passed along and the dialog on top. Navigation and dialogs take effect later, so each action is
 * followed by a wait.
 */
#include "share/pages/points_history_page_state.h"
#include "share/pages/referral_page_state.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/pages/share_home_button_state.h"
#include "tests/shell/route_fixture.h"

// Where the sharing buttons lead, on a router over the app's route table.
using ShareRoutes = RouteFixture;

TEST_F(ShareRoutes, TheHomeShareButtonOpensTheReferralPageFromANestedPage)
{
    openRoute(QStringLiteral("refer"), rootRouteContext());
    ::settle(20);
    openRoute(QStringLiteral("shareHistory"), rootRouteContext());
    ::settle(20);
    ASSERT_TRUE(location().startsWith(QStringLiteral("/shareHistory"))) << location().toStdString();
    ShareHomeButtonState button;
    button.open();
    EXPECT_TRUE(waitUntil(
        [&] {
            // "/shareHistory" also starts with "/share", so the prefix alone would already match
            // before the button did anything.
            return location().startsWith(QStringLiteral("/share"))
                && !location().contains(QStringLiteral("History"));
        },
        2000))
        << location().toStdString();
}

TEST_F(ShareRoutes, TheReferralPageButtons)
{
    // Without a user model the page counts as signed out.
    ReferralPageState page(ShareArgs {}, nullptr, nullptr);
    page.openSharePoster();
    ASSERT_TRUE(waitUntil([&] { return location().startsWith(QStringLiteral("/sharePoster")); }, 2000))
        << location().toStdString();
    // The poster page receives its link through the route's extra data.
    const QVariantMap params = extra().toMap();
    EXPECT_TRUE(params.contains(QStringLiteral("referral_link")));
    EXPECT_FALSE(params.value(QStringLiteral("uid")).isValid()) << "signed out: no uid";

    // Signed out, the agent button asks for an account and opens nothing.
    const QString before = location();
    page.agentButton();
    EXPECT_TRUE(waitUntil([&] { return topDialog() != nullptr; }, 2000));
    EXPECT_EQ(location(), before);
}

TEST_F(ShareRoutes, AHistoryChipOpensTheGiftCard)
{
    // Building the page is enough to raise the dialog.
    PointsHistoryPageState page(nullptr);
    // Signed out, the page asks once, through the account-required dialog.
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }, 2000));
    EXPECT_EQ(topDialog()->view(), QStringLiteral("AccountRequiredDialog"));
    // A second attempt must not stack another dialog, hence the open count of one.
    page.loadIfDue();
    ::settle(20);
    EXPECT_EQ(DialogHost::instance().openCount(), 1);
    // Closed first so the route change is tested without a dialog on top.
    DialogHost::instance().popTop();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }, 2000));
    page.openGiftCode(QStringLiteral("GC9"));
    ASSERT_TRUE(waitUntil([&] { return location().startsWith(QStringLiteral("/giftCode")); }, 2000))
        << location().toStdString();
    EXPECT_EQ(extra().toMap().value(QStringLiteral("card_no")).toString(), QStringLiteral("GC9"));
}
