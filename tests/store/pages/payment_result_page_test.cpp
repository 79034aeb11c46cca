/*
 * Checks how the result page turns its status, link and success arguments into texts and an
 * inquiry button, and how it is left. The table builds the state directly from arguments; the
 * second test opens it through the shell's router, because leaving it is about what remains on the
 * stack.
 */
#include "shell/theme/brand_theme.h"
#include "store/pages/payment_result_page_state.h"
#include "tests/store/pages/payment_fixture.h"

using PaymentResult = PaymentFixture;

TEST_F(PaymentResult, Table)
{
    struct Row
    {
        PaymentStatusArgs args;
        bool successful;
        const char *textsOf;
        bool inquiry;
    };
    const QString link = QStringLiteral("https://help.example.invalid/q");
    // The third argument, when given, overrides the success that the status implies, but the texts
    // still follow the status: "success" with false shows the success texts on an unsuccessful
    // page. The inquiry appears only when the page is unsuccessful and the link is not empty.
    const Row rows[] = {
        { { QStringLiteral("success"), std::nullopt, std::nullopt }, true, "success", false },
        { { QStringLiteral("success"), link, std::nullopt }, true, "success", false },
        { { std::nullopt, link, std::nullopt }, false, "not_receive", true },
        { { QStringLiteral("pending"), link, std::nullopt }, false, "pending", true },
        { { QStringLiteral("success"), link, false }, false, "success", true },
        { { QStringLiteral("pending"), std::nullopt, true }, true, "pending", false },
        { { std::nullopt, QString(), std::nullopt }, false, "not_receive", false },
        // A status without texts of its own shows those of "not_receive".
        { { QStringLiteral("weird"), std::nullopt, std::nullopt }, false, "not_receive", false },
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(index++);
        PaymentResultPageState state(row.args);
        settle(5);
        const QString prefix = QStringLiteral("payment_") + QLatin1String(row.textsOf) + QLatin1Char('_');
        EXPECT_EQ(state.successful(), row.successful);
        EXPECT_EQ(state.title(), tr((prefix + QStringLiteral("title")).toLatin1().constData()));
        EXPECT_EQ(state.message(), tr((prefix + QStringLiteral("msg")).toLatin1().constData()));
        EXPECT_EQ(state.description(), tr((prefix + QStringLiteral("desc")).toLatin1().constData()));
        EXPECT_EQ(state.showInquiry(), row.inquiry);
    }
}

// Home and the account page each take the place of the whole stack: the
// result page is gone, with no way back to it.
TEST_F(PaymentResult, BothWaysOutReplaceTheStack)
{
    signInAlice();
    Router &router = shell->router();
    const QVariantMap params { { QStringLiteral("link"), QStringLiteral("https://h.invalid/x") } };
    QPointer<PaymentResultPageState> state
        = shell->open<PaymentResultPageState>(QStringLiteral("paymentStatus"), params);
    ASSERT_TRUE(state);
    settle(5);
    // Opening the inquiry does not leave the page; it is still there for goHome to replace.
    state->openInquiry();
    state->goHome();
    settle(5);
    EXPECT_EQ(router.currentPage()->name(), QStringLiteral("home"));
    EXPECT_TRUE(state.isNull()) << "the result page left the stack";
    // The account route depends on the app id, so the theme is reset after each change of id and
    // before the page is opened.
    for (const auto &[brand, route] : { std::pair { QStringLiteral("korvinet"), QStringLiteral("account") },
             std::pair { QStringLiteral("tesmo"), QStringLiteral("myPlans") } }) {
        SCOPED_TRACE(brand.toStdString());
        AppValues::setAppId(brand);
        resetBrandTheme();
        QPointer<PaymentResultPageState> result
            = shell->open<PaymentResultPageState>(QStringLiteral("paymentStatus"), params);
        ASSERT_TRUE(result);
        settle(5);
        result->openAccount();
        settle(5);
        EXPECT_EQ(router.currentPage()->name(), route);
        EXPECT_TRUE(result.isNull()) << "the result page left the stack";
        // Returns to home so that the next round does not start on the account page of this one.
        router.go(QStringLiteral("/home"));
    }
    // The app id is shared by the whole process, so it is put back for the tests that follow.
    AppValues::setAppId(QStringLiteral("korvinet"));
    resetBrandTheme();
    settle(5);
    // Both lists cover the whole test: the single openInquiry call is the only one that opened a
    // link, and neither goHome nor openAccount added another.
    EXPECT_EQ(openedLinks, QStringList { QStringLiteral("https://h.invalid/x") });
    EXPECT_EQ(linkTypes(), QStringList { QStringLiteral("launch_url_payment_inquiry") });
}
