/*
 * Runs the agent page's state object and the agent application against a fake rewards service. A
 * record travels from the service into the user model and from there into the page's fields, while
 * a save travels back as one update request and ends in a dialog. The tests prepare the fake's
 * replies first, act on the page, then wait for the event loop before they read the recorded
 * requests, dialogs and routes. The user model is shared by the pages of a test, so a record
 * loaded for one is there for the next.
 */
#include "store/pages/agent_page_state.h"
#include "store/pages/rewards_form_actions.h"
#include "store/rewards_form_state.h"
#include "tests/store/rewards_fixture.h"

namespace {
const QString kUpdate = QStringLiteral("/api/v3/user/agent/update");
const QString kAgent = QStringLiteral("/api/v3/user/agent/status");
} // namespace

class AgentPage : public RewardsFixture
{
protected:
    void SetUp() override
    {
        RewardsFixture::SetUp();
        setLanguage("en");
    }
};

TEST_F(AgentPage, AStoredRecordFillsTheFieldsOnce)
{
    FakeRewards::instance().agents.insert("1001",
        QJsonObject { { "id", 3 }, { "status", "active" }, { "usdt_wallet_address", "T9x" },
            { "email", "a@x.invalid" } });
    signInAlice();
    // The load finishes before the page is made, so the record is already in the model when the
    // constructor runs and no waiting is needed below.
    run(users->loadAgentStatus(std::chrono::milliseconds(0)));
    AgentPageState page(nullptr, {}, users.get());
    EXPECT_EQ(page.wallet(), "T9x");
    EXPECT_EQ(page.email(), "a@x.invalid");
    page.editWallet("T9y");
    // The service still holds "T9x". Both a bare notification and a real reload reach the page,
    // and a second fill from either would overwrite the edit.
    users->notifyListeners();
    run(users->loadAgentStatus(std::chrono::milliseconds(0)));
    EXPECT_EQ(page.wallet(), "T9y") << "later changes of the model leave an edit alone";
}

TEST_F(AgentPage, WithoutARecordTheEmailFirstThenTheLoadedRecord)
{
    FakeRewards::instance().agents.insert("1001",
        QJsonObject { { "id", 3 }, { "status", "active" }, { "usdt_wallet_address", "TLate" },
            { "email", "late@x.invalid" } });
    signInAlice();
    // The delay holds the record back long enough to see the page without it: the email comes from
    // the signed-in user, the wallet is empty, and the fields already count as filled.
    FakeRewards::instance().delayByPath.insert(kAgent, 200);
    AgentPageState page(nullptr, {}, users.get());
    EXPECT_TRUE(page.fieldsFilled());
    EXPECT_EQ(page.email(), "alice@example.invalid");
    EXPECT_EQ(page.wallet(), "");
    ASSERT_TRUE(waitUntil([&] { return page.wallet() == "TLate"; }, 3000));
    EXPECT_EQ(page.email(), "late@x.invalid");

    // A record arriving after the user typed fills only the untouched field.
    users->clearUserData();
    api().markFetched(kAgent, MarkFetchedOptions { true, {}, {} });
    AgentPageState typed(nullptr, {}, users.get());
    // The edit happens before control returns to the event loop, so the delayed reply cannot
    // arrive ahead of it. Edits are tracked by field: the wallet still takes "TLate" while the
    // typed email stays.
    typed.editEmail("mine@x.invalid");
    ASSERT_TRUE(waitUntil([&] { return typed.wallet() == "TLate"; }, 3000));
    EXPECT_EQ(typed.email(), "mine@x.invalid");
}

TEST_F(AgentPage, SavesAsTypedAndMapsTheUpdateReasons)
{
    signInAlice();
    AgentPageState page(nullptr, {}, users.get());
    page.editWallet("TAddr ");
    page.editEmail(" e@x.invalid");
    page.save();
    // The second call comes while the first save is still running and must be dropped, not queued.
    page.save();
    ASSERT_TRUE(waitUntil([&] { return !page.saving() && !dialogs.isEmpty(); }, 3000));
    // Gives a wrongly queued second request time to show up before the requests are counted.
    settle(20);
    ASSERT_EQ(requestsTo(kUpdate), 1) << "one save at a time";
    const QJsonObject sent = host->requestsTo(kUpdate).at(0).params;
    EXPECT_EQ(sent.value("usdt_wallet_address").toString(), "TAddr ") << "sent as typed";
    EXPECT_EQ(sent.value("email").toString(), " e@x.invalid");
    EXPECT_EQ(dialogs.at(0).title, "Saved");
    ASSERT_TRUE(users->agentInfo());
    EXPECT_EQ(users->agentInfo()->usdtWalletAddress, "TAddr ");

    // The first two reasons have texts of their own. "busy" has none and is shown as the service
    // sent it.
    for (const auto &[reason, message] : std::vector<std::pair<QString, QString>> {
             { "invalid withdrawal info", "Please add your USDT wallet address first." },
             { "not active agent", "Only active agents can withdraw USDT." }, { "busy", "busy" } }) {
        SCOPED_TRACE(reason.toStdString());
        // The wait below ends on a non-empty list, and at(0) must be this round's dialog, so the
        // last round's has to go first.
        dialogs.clear();
        FakeRewards::instance().agentUpdateReason = reason;
        page.save();
        ASSERT_TRUE(waitUntil([&] { return !page.saving() && !dialogs.isEmpty(); }, 3000));
        EXPECT_EQ(dialogs.at(0).title, "Could not save");
        EXPECT_EQ(dialogs.at(0).message, message);
        EXPECT_EQ(page.wallet(), "TAddr ") << "nothing typed is lost";
        EXPECT_EQ(openOverlays(), 0);
    }
    // An agent that is not a map fails and keeps the record.
    dialogs.clear();
    // With the refusal reason gone, the failure can come only from the reply's content: its status
    // is "ok", but the agent is the number 5.
    FakeRewards::instance().agentUpdateReason.clear();
    FakeRewards::instance().dataByPath.insert(kUpdate, QJsonObject { { "status", "ok" }, { "agent", 5 } });
    page.save();
    ASSERT_TRUE(waitUntil([&] { return !page.saving() && !dialogs.isEmpty(); }, 3000));
    EXPECT_EQ(dialogs.at(0).title, "Could not save");
    // The record from the first save survives the failed one, so a bad reply does not empty the
    // model.
    ASSERT_TRUE(users->agentInfo());
}

TEST_F(AgentPage, WithdrawButtonAndLayout)
{
    QStringList backs;
    AgentArgs withBack;
    withBack.onBack = RouteTextCallback([&backs](const QString &s) { backs << s; });
    // A page opened with a back callback hands it "withdraw" and closes itself, leaving the
    // scrolling to the page underneath.
    auto *fromReferral = shell->open<AgentPageState>(
        QStringLiteral("agentPage"), { { QStringLiteral("onBack"), QVariant::fromValue(*withBack.onBack) } });
    ASSERT_NE(fromReferral, nullptr);
    fromReferral->goToWithdraw();
    EXPECT_EQ(backs, QStringList({ "withdraw" }));
    EXPECT_EQ(closedPages, 1);
    // Without a callback there is no page to return to, so the same button opens the share route
    // and passes the target as "scrollTo".
    AgentPageState fromLink(nullptr, {}, users.get());
    fromLink.goToWithdraw();
    fromLink.goToShare();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).name, "share");
    EXPECT_EQ(opened.at(0).params.value("scrollTo").toString(), "withdraw");
    EXPECT_EQ(opened.at(1).name, "sharePoster");
    EXPECT_EQ(opened.at(1).how, StorePageLinks::Open::Replace);
    // The two widths enclose the limit: it lies above 340 and no higher than 350.
    EXPECT_TRUE(AgentPageState::buttonsSideBySide(350));
    EXPECT_FALSE(AgentPageState::buttonsSideBySide(340));

    // The value is JSON text with a switch for each feature. It must be set before the page is
    // made, as the page keeps what it read then.
    ConfigConsts::set("agent_feature_status", QStringLiteral(R"({"withdraw": "off"})"));
    AgentPageState off(nullptr, {}, users.get());
    EXPECT_FALSE(off.withdrawEnabled());
    ConfigConsts::set("agent_feature_status", QStringLiteral("on"));
    EXPECT_FALSE(off.withdrawEnabled()) << "read once, when the page is made";
}

TEST_F(AgentPage, TheApplicationOpensTheAgentPage)
{
    showWindow();
    signInAlice();
    RewardsFormState form;
    QStringList sections;
    form.scrollToSection = [&sections](const QString &s) { sections << s; };
    run(startAgentApplication(&form, users.get()));
    settle(20);
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(notices.texts(), QStringList({ "Application sent: we will review it soon." }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).name, "agentPage");
    ASSERT_TRUE(users->agentInfo());
    EXPECT_EQ(users->agentInfo()->status, "in_review");

    // The same form applies again, now refused. The known reason becomes a readable warning, and
    // the busy overlay has to close on this path as well.
    FakeRewards::instance().agentApplyReason = "not enough score";
    run(startAgentApplication(&form, users.get()));
    settle(20);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.at(0).message, "You need more points to apply.");
    EXPECT_EQ(dialogs.at(0).header, "WarningDialogIcon");
    EXPECT_EQ(openOverlays(), 0);
}
