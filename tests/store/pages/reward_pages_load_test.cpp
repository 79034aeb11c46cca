/*
 * Loads the reward views in two brands and two languages, checks which parts are visible and takes
 * pictures on the way. Each round sets brand and language before it builds its states, since
 * dialog texts are translated at that moment. States are handed to load, which ties them to their
 * view, and a finished view is hidden before the next one is loaded. The fake server's delay and
 * the agent switch live outside the fixture's views, so they are removed again after use.
 */
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/location_upsell_state.h"
#include "store/pages/agent_page_state.h"
#include "store/pages/check_in_button_state.h"
#include "store/pages/coupon_center_page_state.h"
#include "store/pages/reward_dialogs.h"
#include "store/rewards_form_state.h"
#include "tests/store/pages/reward_pages_fixture.h"

using RewardPagesLoad = RewardPagesFixture;

// The signed-out rounds must come first, because signInAlice is not undone here. With pictures on,
// the test saves 28: four rounds of two empty tabs, then four rounds of loading, coupons, credits
// and two dialogs.
TEST_F(RewardPagesLoad, CouponCentreInEveryBrandAndLanguage)
{
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            useBrand(brand, lang);
            // Keeps picture names apart and labels failures: tesmo with zh_hans gives
            // _tesmo_zh_hans, so tab 1 is saved as CouponCentre_empty_tab1_tesmo_zh_hans.png.
            const QString suffix = QLatin1Char('_') + brand + QLatin1Char('_') + lang;
            SCOPED_TRACE(suffix.toStdString());
            // Signed out: both tabs empty.
            for (int tab : { 0, 1 }) {
                auto *state
                    = new CouponCenterPageState(nullptr, { tab, std::nullopt }, users.get(), store.get());
                QQuickItem *page = load(QStringLiteral("CouponCenterPage"), state);
                ASSERT_NE(page, nullptr);
                QmlHarness::settle(30);
                EXPECT_TRUE(findItem(page, tab == 0 ? "couponsEmpty" : "creditsEmpty")->isVisible());
                shoot(QStringLiteral("CouponCentre_empty_tab%1").arg(tab) + suffix);
                // Nothing here deletes the page, so left visible it could get into the next
                // picture.
                page->setVisible(false);
            }
        }
    }
    signInAlice();
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            useBrand(brand, lang);
            const QString suffix = QLatin1Char('_') + brand + QLatin1Char('_') + lang;
            SCOPED_TRACE(suffix.toStdString());
            api().markFetched("user_coupons", MarkFetchedOptions { true, {}, {} });
            // Must be set before the page state is built. The reply is held back by 600 while the
            // progress check runs after a settle of 30, so loading is still on screen; the later
            // wait of 3000 outlasts the delay.
            FakeRewards::instance().delayByPath.insert("/api/v3/user/coupon/get", 600);
            users->clearUserData();
            auto *loading = new CouponCenterPageState(nullptr, {}, users.get(), store.get());
            QQuickItem *page = load(QStringLiteral("CouponCenterPage"), loading);
            ASSERT_NE(page, nullptr);
            QmlHarness::settle(30);
            EXPECT_TRUE(findItem(page, "couponsProgress")->isVisible());
            shoot(QStringLiteral("CouponCentre_loading") + suffix);
            ASSERT_TRUE(waitUntil([&] { return loading->coupons()->count() == 4; }, 3000));
            QmlHarness::settle(30);
            EXPECT_TRUE(findItem(page, "couponList")->isVisible());
            shoot(QStringLiteral("CouponCentre_coupons") + suffix);
            loading->setTab(1);
            ASSERT_TRUE(waitUntil([&] { return loading->credits()->count() == 4; }, 3000));
            QmlHarness::settle(30);
            // Tab as the reason makes this look like a keyboard move, which Qt Quick Controls
            // treat as visual focus. A missing tile is no failure here; the picture is then taken
            // without the focus.
            if (QQuickItem *tile = findItem(page, "creditTile_GC-1001-AB12"))
                tile->forceActiveFocus(Qt::TabFocusReason);
            shoot(QStringLiteral("CouponCentre_credits_focused") + suffix);
            page->setVisible(false);
            FakeRewards::instance().delayByPath.clear();

            // Both lambdas run at once, inside the round, so their texts follow the language just
            // set. load then takes each dialog over, under dialogState instead of the default
            // pageState.
            const std::pair<QString, PopupDialogState *> dialogs[] = {
                { QStringLiteral("failed"),
                    [] {
                        PopupDialogState *s = errorDialog(LocaleModel::instance().translate("redeem_failed"));
                        s->setMessage(LocaleModel::instance().translate("redemption_code_invalid"));
                        return s;
                    }() },
                { QStringLiteral("success"),
                    [] {
                        auto *s = new PopupDialogState;
                        s->setHeaderView(QStringLiteral("RewardsSuccessIcon"));
                        s->setTitle(LocaleModel::instance().translate("redeem_success"));
                        return s;
                    }() },
            };
            for (const auto &[name, dialog] : dialogs) {
                QQuickItem *view = load(QStringLiteral("PopupDialog"), dialog, QStringLiteral("dialogState"));
                ASSERT_NE(view, nullptr);
                shoot(QStringLiteral("RedeemDialog_") + name + suffix);
                view->setVisible(false);
            }
        }
    }
}

// Covers the forms host, the agent page with and without withdrawal, the check-in tile and four
// dialogs: nine pictures a round, 36 in all.
TEST_F(RewardPagesLoad, RewardsFormsAgentPageAndCheckInTile)
{
    // The agent record has to be in the fake before loadAgentStatus asks for it. The withdrawal
    // options are loaded up front too, because first() in the loop needs a list that is not empty.
    FakeRewards::instance().agents.insert("1001",
        QJsonObject { { "id", 9 }, { "status", "active" },
            { "usdt_wallet_address", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE" } });
    signInAlice();
    run(users->loadAgentStatus(std::chrono::milliseconds(0)));
    run(users->loadWithdrawalOptions(std::chrono::milliseconds(0)));
    Plan plan;
    plan.id = plan.pid = QStringLiteral("301");
    plan.name = QJsonObject { { "en", "7 days for points" }, { "cn", "积分兑换 7 天" } };
    plan.link = 1;
    plan.prices = QJsonObject { { "points", "5000" } };
    store->pointPlans = { plan };
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            useBrand(brand, lang);
            const QString suffix = QLatin1Char('_') + brand + QLatin1Char('_') + lang;
            SCOPED_TRACE(suffix.toStdString());
            auto *form = new RewardsFormState;
            form->setSignedIn(true);
            form->setPointsBalance(1200);
            form->setSelectedOption(users->withdrawalOptions().first());
            QQuickItem *host = load(QStringLiteral("RewardsFormsHost"), form);
            ASSERT_NE(host, nullptr);
            QmlHarness::settle(30);
            // The form was given an option but no plan, so a visible button shows that the host
            // picked one by itself.
            EXPECT_TRUE(findItem(host, "redeemPassButton")->isVisible()) << "the first plan is taken";
            EXPECT_TRUE(findItem(host, "withdrawSubmitButton")->isVisible());
            shoot(QStringLiteral("RewardsForms") + suffix);
            host->setVisible(false);

            for (bool withdraw : { true, false }) {
                // Set before the page state is built, so each pass starts with its own value. On
                // must show the withdraw button; off must hide it, though the item still has to
                // exist.
                ConfigConsts::set(
                    "agent_feature_status", withdraw ? QStringLiteral("on") : QStringLiteral("off"));
                auto *agent = new AgentPageState(nullptr, {}, users.get());
                QQuickItem *page = load(QStringLiteral("AgentPage"), agent);
                ASSERT_NE(page, nullptr);
                QmlHarness::settle(30);
                QQuickItem *share = findItem(page, "goToShareButton");
                QQuickItem *out = findItem(page, "agentWithdrawButton");
                ASSERT_TRUE(share && out);
                QQuickItem *save = findItem(page, "agentSaveButton");
                ASSERT_TRUE(save);
                EXPECT_EQ(save->property("text").toString(), LocaleModel::instance().translate("save"));
                EXPECT_EQ(out->isVisible(), withdraw);
                // y() counts from the parent item, so the comparison means something only while
                // both buttons share a parent.
                if (withdraw)
                    EXPECT_EQ(share->y(), out->y()) << "side by side on a wide row";
                shoot(QStringLiteral("AgentPage_") + (withdraw ? "withdraw" : "share_only") + suffix);
                if (withdraw) {
                    // The same page is narrowed instead of built again, and the layout needs the
                    // settle before new positions can be read. The share button must then be the
                    // upper one.
                    page->setWidth(370);
                    QmlHarness::settle(30);
                    EXPECT_LT(share->y(), out->y()) << "one above the other below 350 px";
                }
                page->setVisible(false);
            }
            ConfigConsts::remove("agent_feature_status");

            for (int count : { 0, 2 }) {
                // A count above 0 is what matters: 2 shows as checked in although the limit is 5.
                // The fields are written directly through userRef, so notifyListeners has to
                // follow.
                users->userRef()->checkedInCount = count;
                users->userRef()->checkInLimit = 5;
                users->notifyListeners();
                // The tile brings its own buttonState, so load does not fit; the test reads that
                // state from the tile and gives it the user model. The item around it lends a size
                // and a background.
                QObject *object = m_harness.createFromText(
                    "import QtQuick\nimport Korvinet\nItem { width: 420; height: 200\n"
                    " BrandBackground { anchors.fill: parent }\n"
                    " CheckInButton { objectName: \"tile\"; anchors.centerIn: parent } }");
                ASSERT_NE(object, nullptr) << m_harness.lastErrors().toStdString();
                auto *tile = object->findChild<QObject *>("tile");
                ASSERT_NE(tile, nullptr);
                auto *tileState = tile->property("buttonState").value<CheckInButtonState *>();
                ASSERT_NE(tileState, nullptr);
                tileState->setUserModel(users.get());
                QmlHarness::settle(20);
                EXPECT_EQ(tileState->checkedIn(), count > 0);
                shoot(QStringLiteral("CheckInTile_%1").arg(count) + suffix);
                qobject_cast<QQuickItem *>(object)->setVisible(false);
            }
            const auto tr
                = [](const char *key) { return LocaleModel::instance().translate(QLatin1String(key)); };
            PopupDialogState *agentError
                = rewardDialog(RewardDialogKind::Error, tr("withdraw_failed"), tr("not_active_agent_msg"));
            // The dismiss button carries an action here, so the close icon gives the user a way
            // out without it.
            agentError->setCloseButton(true);
            agentError->setDismissLabel(tr("become_agent_btn"));
            auto *already = new LocationUpsellState;
            already->setHeaderView(QStringLiteral("WarningDialogIcon"));
            already->setTitle(tr("daily_checked_in_title"));
            already->setMessage(LocaleModel::instance().translate("daily_checked_in_msg", std::nullopt,
                { { "next_available_checkin_time", "2027-01-01 16:00" }, { "checkedInCount", "5" },
                    { "checkInLimit", "5" } }));
            already->setDismissLabel(tr("menu_plan"));
            already->setCloseButton(true);
            // The base pointer lets both dialog types share one table; the second column names the
            // QML view that goes with the state.
            const std::tuple<QString, QString, PopupDialogState *> shown[] = {
                { "RewardsDialog_points", "PopupDialog",
                    rewardDialog(RewardDialogKind::Warning, tr("point_insufficient_title"),
                        tr("withdraw_point_insufficient_msg")) },
                { "RewardsDialog_agent", "PopupDialog", agentError },
                { "RewardsDialog_gift", "PopupDialog",
                    rewardDialog(RewardDialogKind::Success, tr("redeem_store_credit_success"),
                        LocaleModel::instance().translate("redeem_store_credit_success_msg", std::nullopt,
                            { { "code", "GC-301-7788" } })) },
                { "CheckInDialog_already", "LocationUpsellDialog", already },
            };
            for (const auto &[name, view, dialog] : shown) {
                QQuickItem *item = load(view, dialog, QStringLiteral("dialogState"));
                ASSERT_NE(item, nullptr);
                shoot(name + suffix);
                item->setVisible(false);
            }
        }
    }
}
