/*
 * Drives the rewards form's actions directly, without QML, and checks what the user would see and
 * what is sent. An action shows its ad, checks sign-in, agent record, wallet or points as needed,
 * asks for confirmation, and only then sends the request and reports the result in a second
 * dialog. The base fixture answers the dialogs and records ads, prompts, dialogs, opened pages and
 * requests. Those records keep growing, so a test clears them between cases or compares with an
 * earlier count.
 */
#include "shell/routes/route_callbacks.h"
#include "store/pages/rewards_form_actions.h"
#include "store/rewards_form_state.h"
#include "tests/store/rewards_fixture.h"

#include <QJsonArray>

namespace {
const QString kRedeemPoints = QStringLiteral("/api/v3/points/redeem");
const QString kWithdraw = QStringLiteral("/api/v3/user/usdt/withdraw");
const QString kUserGet = QStringLiteral("/api/v3/user/get");

// rmb is 9999 in each plan, so a cost taken from the money price would show. With a null points
// argument the prices stay unset, which the tests expect to count as 0 points.
Plan pointsPlan(const char *pid, const char *points)
{
    Plan plan;
    plan.id = QLatin1String(pid);
    plan.pid = QLatin1String(pid);
    plan.name = QStringLiteral("7 days");
    plan.link = 2;
    plan.rmb = 9999;
    if (points)
        plan.prices = QJsonObject { { "points", QLatin1String(points) } };
    return plan;
}
} // namespace

class RewardsForms : public RewardsFixture
{
protected:
    void SetUp() override
    {
        RewardsFixture::SetUp();
        setLanguage("en");
        form.scrollToSection = [this](const QString &section) { sections << section; };
        form.showAgentRules = [this] { ++rulesShown; };
        actions.setModels(users.get(), store.get());
        actions.setForm(&form);
        // Index 0 costs points and index 1 has no points entry; the tests rely on this order.
        store->pointPlans = { pointsPlan("301", "995"), pointsPlan("302", nullptr) };
        // What the form's build does: the first plan is taken.
        actions.selectedPlanIndex();
    }

    // The order matters: the fake needs the agent record before loadAgentStatus, and
    // selectOption(0) needs the options loaded. The signed-in flag and the balance are set by
    // hand, as no page is there to pass them on.
    void signInAsAgent(const char *wallet, qint64 points = 5000)
    {
        FakeRewards::instance().agents.insert("1001",
            QJsonObject {
                { "id", 9 }, { "status", "active" }, { "usdt_wallet_address", QLatin1String(wallet) } });
        signInAlice();
        run(users->loadAgentStatus(std::chrono::milliseconds(0)));
        run(users->loadWithdrawalOptions(std::chrono::milliseconds(0)));
        form.setSignedIn(true);
        form.setPointsBalance(points);
        actions.selectOption(0);
    }

    // The settle after busy() ends gives dialogs and pages that follow the request time to be
    // recorded. A timeout is a failure but ends only this helper; the calling test goes on.
    void waitIdle()
    {
        ASSERT_TRUE(waitUntil([this] { return !form.busy(); }, 3000));
        settle(40);
    }

    // Declared before actions, which is given a pointer to it, so it is destroyed after them.
    RewardsFormState form;
    RewardsFormActions actions;
    QStringList sections;
    int rulesShown = 0;
};

TEST_F(RewardsForms, LabelsAndTheFirstPlanTakenWhileBuilding)
{
    EXPECT_EQ(actions.selectedPlanIndex(), 0);
    ASSERT_TRUE(form.selectedPlan());
    EXPECT_EQ(*form.selectedPlan()->pid, "301");
    // The stored 995 is shown as 99: a tenth with the fraction dropped, not rounded up to 100. The
    // device count is the plan's link.
    EXPECT_EQ(actions.planLabels().at(0), "7 days 2 devices · 99 points");
    EXPECT_EQ(actions.planLabels().at(1), "7 days 2 devices · ") << "no points entry: no points text";
    // A price of exactly 1 must use the singular.
    WithdrawalOption option;
    option.points = 1;
    option.amount = 5;
    option.currency = "usdt";
    EXPECT_TRUE(withdrawOptionLabel(option).startsWith("1 point → "))
        << withdrawOptionLabel(option).toStdString();
    EXPECT_TRUE(withdrawOptionLabel(option).contains("5"));
}

TEST_F(RewardsForms, PrechecksComeBeforeAnyRequestAndAfterTheAd)
{
    // Signed out: the ad, then the account prompt, nothing else.
    actions.confirmPointsRedeem("plan");
    settle(20);
    EXPECT_EQ(ads, QStringList({ "redeem_point" }));
    EXPECT_EQ(accountPrompts, 1);
    EXPECT_TRUE(dialogs.isEmpty());

    signInAlice();
    form.setSignedIn(true);
    // One point short, as the plan costs 99. The refusal comes after a second ad but before the
    // confirmation.
    form.setPointsBalance(98);
    actions.confirmPointsRedeem("plan");
    settle(20);
    EXPECT_EQ(ads.size(), 2);
    ASSERT_EQ(dialogs.size(), 1) << "no confirmation";
    EXPECT_EQ(dialogs.at(0).title, "Not enough points");
    EXPECT_EQ(dialogs.at(0).message, "You need more points for this withdrawal.")
        << "the shared dialog reads the withdraw text first";
    EXPECT_EQ(dialogs.at(0).header, "WarningDialogIcon");
    EXPECT_EQ(requestsTo(kRedeemPoints), 0);

    // A plan without points costs 0 and goes on to the confirmation.
    dialogs.clear();
    actions.selectPlan(1);
    // An empty answer stands for a cancelled dialog, so the flow stops at the confirmation.
    dialogAnswer = QVariant();
    actions.confirmPointsRedeem("plan");
    settle(20);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).view, "AppDialog");
    EXPECT_EQ(dialogs.at(0).title, "Redeem points?");
    EXPECT_EQ(dialogs.at(0).contentTexts, QStringList({ "Spend 0 points on 7 days (devices: 2)?" }));
    EXPECT_EQ(requestsTo(kRedeemPoints), 0) << "cancelled";
}

// The first row has neither record nor wallet, and the agent message wins. The second has a wallet
// of blanks only, which counts as missing. The third has record and wallet but only 10 points, too
// few for the first option.
TEST_F(RewardsForms, WithdrawalPrechecksInOrderWithTheirActions)
{
    struct Row
    {
        const char *wallet; // nullptr: no record
        qint64 points;
        QString message;
        QString action;
    };
    // The row without a record has to stay first, because an agent put into the fake by a later
    // row would still be there.
    const QList<Row> rows = {
        { nullptr, 5000, "Only active agents can withdraw USDT.", "Become an agent" },
        { "   ", 5000, "Please add your USDT wallet address first.", "Open agent details" },
        { "T9x", 10, "You need more points for this withdrawal.", "" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        dialogs.clear();
        opened.clear();
        sections.clear();
        if (row.wallet) {
            signInAsAgent(row.wallet, row.points);
        } else {
            signInAlice();
            run(users->loadWithdrawalOptions(std::chrono::milliseconds(0)));
            form.setSignedIn(true);
            form.setPointsBalance(row.points);
            actions.selectOption(0);
        }
        actions.submitWithdrawal();
        settle(30);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.at(0).message, row.message);
        EXPECT_EQ(requestsTo(kWithdraw), 0);
        EXPECT_EQ(ads.last(), "withdraw");
        // The close icon is expected only where the main button leads somewhere; a plain message
        // has just the one button.
        if (!row.action.isEmpty()) {
            EXPECT_EQ(dialogs.at(0).dismissLabel, row.action);
            EXPECT_TRUE(dialogs.at(0).closeButton);
        } else {
            EXPECT_FALSE(dialogs.at(0).closeButton);
        }
    }
}

// The wallet and 5000 points pass the local checks, so the refusal comes from the fake server.
// Known reasons get their own text; an unknown one such as daily limit is shown as received and
// opens nothing.
TEST_F(RewardsForms, ServerReasonsAndTheirActions)
{
    signInAsAgent("T9x");
    struct Row
    {
        QString reason;
        QString message;
        std::function<bool()> acted;
    };
    const QList<Row> rows = {
        { "not active agent", "Only active agents can withdraw USDT.",
            [this] { return sections == QStringList { "agent" }; } },
        { "not enough score", "You need more points for this withdrawal.", [] { return true; } },
        { "invalid withdrawal info", "Please add your USDT wallet address first.",
            [this] { return opened.size() == 1 && opened.at(0).name == "agentPage"; } },
        { "not qualified", "Your account does not meet the agent rules yet.",
            [this] { return rulesShown == 1; } },
        { "daily limit", "daily limit", [this] { return opened.isEmpty() && sections.isEmpty(); } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason.toStdString());
        dialogs.clear();
        opened.clear();
        sections.clear();
        rulesShown = 0;
        FakeRewards::instance().withdrawReason = row.reason;
        actions.submitWithdrawal();
        waitIdle();
        ASSERT_EQ(dialogs.size(), 2) << "the confirmation, then the failure";
        EXPECT_EQ(dialogs.at(1).message, row.message);
        // The points refusal is left out, as it does not have to carry the common title.
        if (row.reason != "not enough score")
            EXPECT_EQ(dialogs.at(1).title, "Withdrawal failed");
        EXPECT_TRUE(row.acted());
        EXPECT_EQ(openOverlays(), 0);
    }
    // The agent page opened from the dialog calls back into the host.
    FakeRewards::instance().withdrawReason = "invalid withdrawal info";
    opened.clear();
    actions.submitWithdrawal();
    waitIdle();
    ASSERT_EQ(opened.size(), 1);
    // value() yields an empty callback when the parameter holds another type, hence the check
    // before the call. Calling it must reach the form's scrollToSection.
    const auto back = opened.at(0).params.value("onBack").value<RouteTextCallback>();
    ASSERT_TRUE(back);
    back("withdraw");
    EXPECT_EQ(sections.last(), "withdraw");
}

TEST_F(RewardsForms, AGiftCardRedeemOpensTheGiftCardPage)
{
    signInAlice();
    form.setSignedIn(true);
    form.setPointsBalance(500);
    // Signing in may already have asked for the user, so only the difference from here on counts.
    const qsizetype userRequests = requestsTo(kUserGet);
    actions.confirmPointsRedeem("store_credit");
    waitIdle();
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs.at(0).title, "Make a gift card?");
    EXPECT_EQ(host->requestsTo(kRedeemPoints).at(0).params.value("redeem_method").toString(), "store_credit");
    EXPECT_EQ(dialogs.at(1).title, "Gift card ready");
    EXPECT_EQ(dialogs.at(1).message, "Gift card GC-301-7788 is ready to share.");
    EXPECT_EQ(dialogs.at(1).dismissLabel, "Share the gift card");
    EXPECT_TRUE(dialogs.at(1).closeButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).name, "giftCode");
    EXPECT_EQ(opened.at(0).params.value("card_no").toString(), "GC-301-7788");
    const StoreCredit card = opened.at(0).params.value("card").value<StoreCredit>();
    EXPECT_EQ(card.number, "GC-301-7788");
    EXPECT_EQ(card.planNameText(), "7 days") << "the remembered plan name";
    EXPECT_EQ(requestsTo(kUserGet), userRequests) << "a gift card reloads no user";

    // Closed with the close icon: nothing opens.
    dialogs.clear();
    opened.clear();
    // Answers are used in order: the first confirms the redeem, the second, empty, closes the
    // result dialog.
    answers = { true, QVariant() };
    actions.confirmPointsRedeem("store_credit");
    waitIdle();
    EXPECT_TRUE(opened.isEmpty());
}

// Unlike a gift card, a plan redeem loads the user once more. Its result dialog leads nowhere, so
// it has no close icon and keeps the default button.
TEST_F(RewardsForms, APlanRedeemRefreshesTheUserFirst)
{
    signInAlice();
    form.setSignedIn(true);
    form.setPointsBalance(500);
    const qsizetype userRequests = requestsTo(kUserGet);
    actions.confirmPointsRedeem("plan");
    waitIdle();
    EXPECT_EQ(requestsTo(kUserGet), userRequests + 1);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs.at(1).title, "Plan redeemed");
    EXPECT_FALSE(dialogs.at(1).closeButton);
    EXPECT_EQ(dialogs.at(1).dismissLabel, PopupDialogState().dismissLabel()) << "the default dismiss";
    EXPECT_TRUE(opened.isEmpty());
}

// Reasons are stored per plan id, so each pass replaces the one for 301, the selected plan. The
// reason "not qualified" has its own text for withdrawals but is shown as received here. A points
// refusal by the server speaks of the plan, while the local check speaks of the withdrawal.
TEST_F(RewardsForms, RedeemFailures)
{
    signInAlice();
    form.setSignedIn(true);
    form.setPointsBalance(500);
    for (const auto &[reason, title, message] : std::vector<std::tuple<QString, QString, QString>> {
             { "not enough score", "Not enough points", "You need more points for this plan." },
             { "not qualified", "Redeem failed", "not qualified" },
             { "plan sold out", "Redeem failed", "plan sold out" } }) {
        SCOPED_TRACE(reason.toStdString());
        dialogs.clear();
        FakeRewards::instance().redeemPointReasons.insert("301", reason);
        actions.confirmPointsRedeem("plan");
        waitIdle();
        ASSERT_EQ(dialogs.size(), 2);
        EXPECT_EQ(dialogs.at(1).title, title);
        EXPECT_EQ(dialogs.at(1).message, message);
        EXPECT_EQ(openOverlays(), 0);
    }
}

TEST_F(RewardsForms, ASecondConfirmWhileOneRunsSendsNothing)
{
    signInAsAgent("T9x");
    // The delay keeps the first request open, and waiting for busy() makes the second call arrive
    // while it runs. Without both, the first could already be finished and a second request would
    // be right.
    FakeRewards::instance().delayByPath.insert(kWithdraw, 300);
    actions.submitWithdrawal();
    ASSERT_TRUE(waitUntil([this] { return form.busy(); }, 2000));
    actions.submitWithdrawal();
    waitIdle();
    EXPECT_EQ(requestsTo(kWithdraw), 1);
    EXPECT_EQ(host->requestsTo(kWithdraw).at(0).params.value("option_id").toString(), "1");
}

// A request that went through stays a success when the user refresh after
// it fails: the success dialog alone, the overlay closed.
TEST_F(RewardsForms, ARefreshFailingAfterASuccessIsNoFailure)
{
    struct Row
    {
        const char *name;
        std::function<void()> start;
        QString successTitle;
    };
    const QList<Row> rows = {
        { "plan redeem", [this] { actions.confirmPointsRedeem("plan"); }, "Plan redeemed" },
        { "withdrawal", [this] { actions.submitWithdrawal(); }, "Withdrawal requested" },
    };
    signInAsAgent("T9x");
    // Set after signing in, so that only the later refresh fails. The form's balance was set by
    // hand to 5000, which is enough for both rows.
    FakeAccountStore::instance().setStatusScript("1001", FakeStatusScript::ErrorEnvelope, "server busy");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.clear();
        const qsizetype userRequests = requestsTo(kUserGet);
        row.start();
        waitIdle();
        // Exactly one more: the refresh is tried once and its failure is not followed by another
        // attempt.
        EXPECT_EQ(requestsTo(kUserGet), userRequests + 1);
        ASSERT_EQ(dialogs.size(), 2);
        EXPECT_EQ(dialogs.at(1).title, row.successTitle);
        EXPECT_EQ(openOverlays(), 0);
        EXPECT_TRUE(users->isSignedIn());
    }
}
