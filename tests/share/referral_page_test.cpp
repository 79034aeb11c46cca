#include "core/locale_model.h"
#include "share/pages/referral_page_state.h"
#include "store/store_model.h"
#include "tests/account/account_fixture.h"

#include <QSignalSpy>

class ReferralPage : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        store = std::make_unique<StoreModel>(&api());
        ReferralPageState::timing().highlight = std::chrono::milliseconds(60);
        // These cases drive the page alone, without the form the app joins to it.
        referralHooks() = {};
        ReferralHooks &hooks = referralHooks();
        hooks.isAgentActive = [this](UserModel *) { return agentActive; };
        hooks.loadAgentStatus = [this](UserModel *, std::chrono::milliseconds age) -> QCoro::Task<> {
            agentLoads << age;
            co_return;
        };
        hooks.loadWithdrawalOptions = [this](UserModel *, std::chrono::milliseconds age) -> QCoro::Task<> {
            optionLoads << age;
            co_return;
        };
        hooks.withdrawalOptions = [this](UserModel *) { return options; };
        hooks.isWithdrawFeatureOn = [this] { return withdrawals; };
    }
    void TearDown() override
    {
        referralHooks() = {};
        ReferralPageState::timing() = {};
        settle(20);
        store.reset();
        AccountFixture::TearDown();
    }
    qsizetype planLoads() const { return requestsTo(QStringLiteral("/api/v3/plan/get")); }
    void becomeUser(const char *uid)
    {
        User user = *users->user();
        user.uid = QLatin1String(uid);
        users->setUser(user);
        users->notifyListeners();
    }
    static QVariantMap option(int id) { return { { QStringLiteral("id"), id } }; }

    std::unique_ptr<StoreModel> store;
    QList<std::chrono::milliseconds> agentLoads;
    QList<std::chrono::milliseconds> optionLoads;
    QVariantList options;
    bool agentActive = false;
    bool withdrawals = true;
};

TEST_F(ReferralPage, LoadsStartOncePerUserAndAgainForAnotherOne)
{
    using std::chrono::milliseconds;
    signInAlice();
    becomeUser("42");
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    EXPECT_EQ(page.userId(), QStringLiteral("42"));
    EXPECT_FALSE(page.needsReload());
    EXPECT_EQ(agentLoads, QList<milliseconds> { milliseconds(60000) });
    EXPECT_EQ(optionLoads, QList<milliseconds> { milliseconds(60000) });
    EXPECT_TRUE(waitUntil([&] { return planLoads() == 1; }, 3000));
    EXPECT_EQ(page.cacheAge(), milliseconds(60000));
    settle(100);

    // The same user again starts nothing.
    users->notifyListeners();
    settle(100);
    EXPECT_EQ(agentLoads.size(), 1);
    EXPECT_EQ(planLoads(), 1);

    // Another signed-in user: everything again, straight from the server.
    page.setRulesTab(1);
    becomeUser("43");
    EXPECT_EQ(page.rulesTab(), 0);
    EXPECT_FALSE(page.rulesTabsAnimated());
    EXPECT_EQ(agentLoads, (QList<milliseconds> { milliseconds(60000), milliseconds(0) }));
    EXPECT_EQ(optionLoads.last(), milliseconds(0));
    EXPECT_TRUE(waitUntil([&] { return planLoads() == 2; }, 3000));
    EXPECT_EQ(page.cacheAge(), milliseconds(60000));
    settle(100);

    // Signed out: only the points plans load again (past their throttle here,
    // so the load shows at the server).
    api().clearFetchTimes();
    store->reset();
    run(users->logout(true));
    settle(100);
    EXPECT_FALSE(page.userId().has_value());
    EXPECT_FALSE(page.hasUserId());
    EXPECT_EQ(agentLoads.size(), 2);
    EXPECT_EQ(optionLoads.size(), 2);
    EXPECT_TRUE(waitUntil([&] { return planLoads() >= 3; }, 3000));
}

TEST_F(ReferralPage, NothingStartsWhileThePointsPlansOrTheAgentLoad)
{
    signInAlice();
    api().inFlight()[QStringLiteral("agent_status")] = true;
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    EXPECT_TRUE(page.needsReload());
    EXPECT_TRUE(agentLoads.isEmpty());
    api().inFlight()[QStringLiteral("agent_status")] = false;
    users->notifyListeners();
    EXPECT_FALSE(page.needsReload()) << "the flag stayed set until a load could start";
    EXPECT_EQ(agentLoads.size(), 1);

    // Signed out, a running agent load does not hold the points plans back.
    run(users->logout(true));
    settle(50);
    api().clearFetchTimes();
    store->reset();
    const qsizetype before = planLoads();
    api().inFlight()[QStringLiteral("agent_status")] = true;
    ReferralPageState signedOut(ShareArgs {}, users.get(), store.get());
    EXPECT_FALSE(signedOut.needsReload());
    EXPECT_TRUE(waitUntil([&] { return planLoads() > before; }, 3000));
    api().inFlight()[QStringLiteral("agent_status")] = false;
}

TEST_F(ReferralPage, AnOptionNoLongerOfferedGivesWayToTheFirst)
{
    signInAlice();
    options = { option(5) };
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    settle(20);
    EXPECT_EQ(page.selectedOption().toMap().value(QStringLiteral("id")).toInt(), 5);
    options = { option(7), option(9) };
    becomeUser("77");
    settle(20);
    EXPECT_EQ(page.selectedOption().toMap().value(QStringLiteral("id")).toInt(), 7);
    page.setSelectedOption(option(9));
    becomeUser("78");
    settle(20);
    EXPECT_EQ(page.selectedOption().toMap().value(QStringLiteral("id")).toInt(), 9) << "still offered, kept";
    options = {};
    becomeUser("79");
    settle(20);
    EXPECT_FALSE(page.selectedOption().isValid());
}

TEST(ReferralPageScroll, ACardLandsAtTheTopOfTheViewAsFarAsTheRangeAllows)
{
    struct Case
    {
        qreal cardTop, contentHeight, viewHeight, offset;
    };
    const Case cases[] = {
        { 700, 2000, 600, 700 }, // within the range: exactly the card's top
        { 1800, 2000, 600, 1400 }, // near the end: the last offset
        { 0, 2000, 600, 0 },
        { 300, 500, 600, 0 }, // content shorter than the view: no scroll
        { -20, 2000, 600, 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReferralPageState::scrollOffset(c.cardTop, c.contentHeight, c.viewHeight), c.offset)
            << c.cardTop << " " << c.contentHeight;
}

TEST_F(ReferralPage, ScrollingSelectsTheTabThenFlashesTheAgentCard)
{
    withdrawals = false;
    ReferralPageState page(ShareArgs { QStringLiteral("agent") }, users.get(), nullptr);
    EXPECT_EQ(page.rewardTabCount(), 1);
    QSignalSpy scrolls(&page, &ReferralPageState::scrollRequested);
    page.pageShown();
    page.pageShown();
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 1; }, 1000));
    EXPECT_EQ(scrolls.at(0).at(1).toString(), QStringLiteral("agentCard"));
    EXPECT_EQ(scrolls.at(0).at(2).toInt(), 400);
    page.scrollFinished(QStringLiteral("agent"));
    EXPECT_TRUE(page.highlightAgent());
    EXPECT_TRUE(waitUntil([&] { return !page.highlightAgent(); }, 1000));

    page.scrollToSection(QStringLiteral("withdraw"));
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 2; }, 1000));
    EXPECT_EQ(page.rewardTab(), 0) << "withdrawals off: no tab change";
    EXPECT_EQ(scrolls.at(1).at(1).toString(), QStringLiteral("pointsCard"));
    page.scrollToSection(QStringLiteral("nowhere"));
    settle(50);
    EXPECT_EQ(scrolls.size(), 2);
    page.scrollFinished(QStringLiteral("rules"));
    EXPECT_FALSE(page.highlightAgent());

    withdrawals = true;
    ReferralPageState withWithdrawals(ShareArgs {}, users.get(), nullptr);
    withWithdrawals.scrollToSection(QStringLiteral("withdraw"));
    EXPECT_EQ(withWithdrawals.rewardTab(), 1);
    withWithdrawals.scrollToSection(QStringLiteral("redeem"));
    EXPECT_EQ(withWithdrawals.rewardTab(), 0);
}

TEST_F(ReferralPage, RulesTabsOnlyWithAgentRules)
{
    LocaleModel &locale = LocaleModel::instance();
    locale.setLanguage(QStringLiteral("en"));
    ReferralPageState plain(ShareArgs {}, users.get(), nullptr);
    EXPECT_FALSE(plain.showRulesTabs());
    EXPECT_TRUE(plain.rules().value(QStringLiteral("builtIn")).toBool());

    locale.mergeRemoteTranslations(QStringLiteral("en"),
        { { QStringLiteral("rule_agent_body"), QStringLiteral("<p>Agents earn more</p>") } });
    agentActive = true;
    signInAlice();
    ReferralPageState agent(ShareArgs {}, users.get(), store.get());
    settle(20);
    EXPECT_TRUE(agent.showRulesTabs());
    EXPECT_TRUE(agent.agentRulesChecked());
    EXPECT_EQ(agent.rulesTab(), 1) << "an active agent sees the agent rules first";
    EXPECT_TRUE(agent.looksLikeHtml(agent.rules().value(QStringLiteral("agentBody")).toString()));
    EXPECT_EQ(agent.agentStatus(), QStringLiteral("active"));
    locale.mergeRemoteTranslations(
        QStringLiteral("en"), { { QStringLiteral("rule_agent_body"), QString() } });
}
