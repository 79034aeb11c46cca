/*
 * Checks when the referral page loads agent status, withdrawal options and points plans, and how
 * it shares its rewards form, scrolls to sections and picks a rules tab. The page listens to the
 * user model: a change of user there makes it load again, and the results flow back into the page
 * and its form. Tests switch users or alter the fake service's data, then count requests to tell a
 * fresh load from a cached or blocked one. Timing, configuration and translations are shared
 * state, so a test that changes them has to put them back.
 */
#include "app/feature_wiring.h"
#include "core/locale_model.h"
#include "share/pages/referral_page_state.h"
#include "store/rewards_form_state.h"
#include "store/store_model.h"
#include "tests/store/rewards_fixture.h"

#include <QSignalSpy>

// The referral page over the app's own wiring and the user model's real
// loaders, against the fake service's rewards data.
class ReferralPage : public RewardsFixture
{
protected:
    void SetUp() override
    {
        RewardsFixture::SetUp();
        registerFeatureCollaborators();
        // Shortens the flash of the agent card so a test can watch it end without a long wait.
        ReferralPageState::timing().highlight = std::chrono::milliseconds(60);
    }
    void TearDown() override
    {
        // A value-initialised struct restores the default timing for later tests.
        ReferralPageState::timing() = {};
        setWithdrawals(true);
        RewardsFixture::TearDown();
    }
    qsizetype planLoads() const { return requestsTo(QStringLiteral("/api/v3/plan/get")); }
    qsizetype agentLoads() const { return requestsTo(QStringLiteral("/api/v3/user/agent/status")); }
    qsizetype optionLoads() const
    {
        return requestsTo(QStringLiteral("/api/v3/user/usdt/withdrawal-options"));
    }
    // Switches the user without a sign-in by copying the current one under another id. Someone
    // must be signed in, because the user is dereferenced unchecked. The notification is sent
    // explicitly.
    void becomeUser(const char *uid)
    {
        User user = *users->user();
        user.uid = QLatin1String(uid);
        users->setUser(user);
        users->notifyListeners();
    }
    // Withdrawals are on when the key is absent, so turning them on removes it instead of storing
    // true.
    static void setWithdrawals(bool on)
    {
        if (on)
            ConfigConsts::remove(QStringLiteral("agent_feature_status"));
        else
            ConfigConsts::set(QStringLiteral("agent_feature_status"),
                QVariantMap { { QStringLiteral("withdraw"), false } });
    }
    // The options differ only in their id, so the selection tests can tell them apart by that
    // alone. The page sees them at its next options load.
    static void offer(const QStringList &ids)
    {
        QJsonArray options;
        for (const QString &id : ids)
            options.append(QJsonObject { { "id", id }, { "points", 100 }, { "amount", 1 } });
        FakeRewards::instance().options = options;
    }
    // Gives an empty string when nothing is selected, because an invalid variant converts to an
    // empty map.
    static QString selectedId(const ReferralPageState &page)
    {
        return page.selectedOption().toMap().value(QStringLiteral("id")).toString();
    }
};

TEST_F(ReferralPage, LoadsFollowTheUser)
{
    signInAlice();
    becomeUser("42");
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    EXPECT_EQ(page.userId(), QStringLiteral("42"));
    // The constructor could start its loads at once, so no reload is left pending.
    EXPECT_FALSE(page.needsReload());
    EXPECT_TRUE(waitUntil([&] { return agentLoads() == 1 && optionLoads() == 1 && planLoads() == 1; }, 3000));
    EXPECT_EQ(page.cacheAge(), std::chrono::milliseconds(60000));
    settle(100);

    // The same user again starts nothing; another page within the cache
    // age reads what the first one loaded.
    users->notifyListeners();
    ReferralPageState again(ShareArgs {}, users.get(), store.get());
    settle(100);
    EXPECT_EQ(agentLoads(), 1);
    EXPECT_EQ(optionLoads(), 1);
    EXPECT_EQ(planLoads(), 1);

    // Another signed-in user: everything again, straight from the server.
    page.setRulesTab(1);
    becomeUser("43");
    EXPECT_EQ(page.rulesTab(), 0);
    EXPECT_FALSE(page.rulesTabsAnimated());
    // At least two, not exactly two: the switch has to reach the server, but how many requests it
    // takes is left open.
    EXPECT_TRUE(waitUntil([&] { return agentLoads() >= 2 && optionLoads() >= 2 && planLoads() >= 2; }, 3000));
    // The forced reload skips the cache only for itself; afterwards the one-minute age applies
    // again.
    EXPECT_EQ(page.cacheAge(), std::chrono::milliseconds(60000));
    settle(100);
    const qsizetype agentsBefore = agentLoads();
    const qsizetype optionsBefore = optionLoads();

    // Signed out: only the points plans load again (past their throttle here,
    // so the load shows at the server).
    api().clearFetchTimes();
    // Read before the sign-out, since that is what sets off the plan load being waited for.
    const qsizetype plansBefore = planLoads();
    store->reset();
    run(users->logout(true));
    settle(100);
    EXPECT_FALSE(page.userId().has_value());
    EXPECT_FALSE(page.hasUserId());
    EXPECT_EQ(agentLoads(), agentsBefore);
    EXPECT_EQ(optionLoads(), optionsBefore);
    EXPECT_TRUE(waitUntil([&] { return planLoads() > plansBefore; }, 3000));
}

TEST_F(ReferralPage, NothingStartsWhileThePointsPlansOrTheAgentLoad)
{
    signInAlice();
    // Marks the agent load as running without sending anything, so the page finds it busy for as
    // long as the test wants.
    api().inFlight()[QStringLiteral("agent_status")] = true;
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    EXPECT_TRUE(page.needsReload());
    settle(50);
    EXPECT_EQ(agentLoads(), 0);
    api().inFlight()[QStringLiteral("agent_status")] = false;
    // Clearing the mark tells nobody; the page tries again when the user model notifies.
    users->notifyListeners();
    EXPECT_FALSE(page.needsReload()) << "the flag stayed set until a load could start";
    EXPECT_TRUE(waitUntil([&] { return agentLoads() == 1; }, 3000));

    // Signed out, a running agent load does not hold the points plans back.
    run(users->logout(true));
    settle(50);
    api().clearFetchTimes();
    store->reset();
    const qsizetype before = planLoads();
    // The same mark as before, but without a user the page needs no agent status and goes straight
    // to the plans.
    api().inFlight()[QStringLiteral("agent_status")] = true;
    ReferralPageState signedOut(ShareArgs {}, users.get(), store.get());
    EXPECT_FALSE(signedOut.needsReload());
    EXPECT_TRUE(waitUntil([&] { return planLoads() > before; }, 3000));
    api().inFlight()[QStringLiteral("agent_status")] = false;
}

TEST_F(ReferralPage, TheFormStateIsThePagesOneCopy)
{
    offer({ "5" });
    signInAlice();
    ReferralPageState page(ShareArgs {}, users.get(), store.get());
    RewardsFormState *form = page.form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(page.rewardsForm(), form);
    // The page is the form's QObject parent, so the form is deleted with it and must not be used
    // afterwards.
    EXPECT_EQ(form->parent(), &page);
    // No one chose an option: the first one offered is selected when the options arrive.
    ASSERT_TRUE(waitUntil([&] { return selectedId(page) == "5"; }, 3000));
    EXPECT_EQ(form->selectedOption()->id, "5");
    EXPECT_TRUE(form->signedIn());
    EXPECT_EQ(form->pointsBalance(), page.pointsBalance());

    // An option no longer offered gives way to the first; one still offered
    // is kept, whichever side chose it.
    offer({ "7", "9" });
    api().clearFetchTimes();
    // The new user triggers a reload that no longer offers "5", so the selection moves to "7", the
    // first of the new list.
    signInBob();
    ASSERT_TRUE(waitUntil([&] { return selectedId(page) == "7"; }, 3000));
    // The view passes only an id; the page finds the full option among those offered and gives it
    // to the form.
    page.setSelectedOption(QVariantMap { { QStringLiteral("id"), QStringLiteral("9") } });
    EXPECT_EQ(form->selectedOption()->id, "9");
    form->setSelectedOption(users->withdrawalOptions().first());
    EXPECT_EQ(selectedId(page), "7");
    page.setSelectedOption(QVariantMap { { QStringLiteral("id"), QStringLiteral("9") } });
    // Another user, but the same options are served, so the earlier choice of "9" survives the
    // reload.
    becomeUser("78");
    settle(50);
    EXPECT_EQ(selectedId(page), "9") << "still offered, kept";
    page.setSelectedOption(QVariantMap { { QStringLiteral("id"), QStringLiteral("404") } });
    EXPECT_FALSE(form->selectedOption()) << "an option not offered is no choice";
    offer({});
    api().clearFetchTimes();
    becomeUser("79");
    ASSERT_TRUE(waitUntil([&] { return users->withdrawalOptions().isEmpty(); }, 3000));
    settle(20);
    // With nothing offered there is no first option to fall back to, and the view gets an invalid
    // variant.
    EXPECT_FALSE(page.selectedOption().isValid());

    // The busy flag is the form's: the page's done step ends its request.
    int dismissed = 0;
    QSignalSpy pageChanges(&page, &ReferralPageState::changed);
    // The callback is run when the request ends, and the counter shows that this happens exactly
    // once.
    form->beginRequest([&] { ++dismissed; });
    EXPECT_TRUE(page.busy());
    EXPECT_FALSE(pageChanges.isEmpty()) << "the view hears the form's changes through the page";
    page.onAgentApplyDone();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(page.busy());
}

// The offset is the card's top held between 0 and content height minus view height. For 1800 in
// content of 2000 and a view of 600 the limit is 1400. Content of 500 would give -100, so 0 is
// used.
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
    setWithdrawals(false);
    // The section named in the arguments is scrolled to once the page is shown. A null store is
    // enough here, as no plans are needed.
    ReferralPageState page(ShareArgs { QStringLiteral("agent") }, users.get(), nullptr);
    EXPECT_EQ(page.rewardTabCount(), 1);
    QSignalSpy scrolls(&page, &ReferralPageState::scrollRequested);
    page.pageShown();
    // Showing the page again must not repeat the scroll; the wait expects a single signal.
    page.pageShown();
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 1; }, 1000));
    EXPECT_EQ(scrolls.at(0).at(1).toString(), QStringLiteral("agentCard"));
    EXPECT_EQ(scrolls.at(0).at(2).toInt(), 400);
    // The flash begins when the view reports the scroll as finished, not when it is requested, and
    // then ends by itself.
    page.scrollFinished(QStringLiteral("agent"));
    EXPECT_TRUE(page.highlightAgent());
    EXPECT_TRUE(waitUntil([&] { return !page.highlightAgent(); }, 1000));

    page.scrollToSection(QStringLiteral("withdraw"));
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 2; }, 1000));
    EXPECT_EQ(page.rewardTab(), 0) << "withdrawals off: no tab change";
    EXPECT_EQ(scrolls.at(1).at(1).toString(), QStringLiteral("pointsCard"));
    // An unknown section is ignored, so the number of scroll requests stays at two.
    page.scrollToSection(QStringLiteral("nowhere"));
    settle(50);
    EXPECT_EQ(scrolls.size(), 2);
    // Only the agent section flashes its card; finishing at another one lights nothing.
    page.scrollFinished(QStringLiteral("rules"));
    EXPECT_FALSE(page.highlightAgent());

    setWithdrawals(true);
    ReferralPageState withWithdrawals(ShareArgs {}, users.get(), nullptr);
    // The tab changes within the call itself, so it can be checked without waiting for the scroll.
    withWithdrawals.scrollToSection(QStringLiteral("withdraw"));
    EXPECT_EQ(withWithdrawals.rewardTab(), 1);
    withWithdrawals.scrollToSection(QStringLiteral("redeem"));
    EXPECT_EQ(withWithdrawals.rewardTab(), 0);
}

TEST_F(ReferralPage, RulesTabsOnlyWithAgentRules)
{
    LocaleModel &locale = LocaleModel::instance();
    locale.setLanguage(QStringLiteral("en"));
    // Built before any agent text is merged: the page has no tabs and shows the built-in rules.
    ReferralPageState plain(ShareArgs {}, users.get(), nullptr);
    EXPECT_FALSE(plain.showRulesTabs());
    EXPECT_TRUE(plain.rules().value(QStringLiteral("builtIn")).toBool());

    locale.mergeRemoteTranslations(QStringLiteral("en"),
        { { QStringLiteral("rule_agent_body"), QStringLiteral("<p>Agents earn more</p>") } });
    // Agents are keyed by user id, and 1001 is the id of the user signed in next.
    FakeRewards::instance().agents.insert("1001", QJsonObject { { "id", 5 }, { "status", "active" } });
    signInAlice();
    ReferralPageState agent(ShareArgs {}, users.get(), store.get());
    // Which tab comes first depends on the agent status from the server, so the page has to finish
    // that check before its tabs are compared.
    ASSERT_TRUE(waitUntil([&] { return agent.agentRulesChecked(); }, 3000));
    EXPECT_TRUE(agent.showRulesTabs());
    EXPECT_TRUE(agent.agentRulesChecked());
    EXPECT_EQ(agent.rulesTab(), 1) << "an active agent sees the agent rules first";
    EXPECT_TRUE(agent.looksLikeHtml(agent.rules().value(QStringLiteral("agentBody")).toString()));
    EXPECT_EQ(agent.agentStatus(), QStringLiteral("active"));
    // The translations live in a process-wide model, so the merged body would otherwise carry over
    // into later tests.
    locale.mergeRemoteTranslations(
        QStringLiteral("en"), { { QStringLiteral("rule_agent_body"), QString() } });
}
