#include "shell/dialogs/popup_dialog_state.h"
#include "store/pages/coupon_center_page_state.h"
#include "tests/store/pages/reward_pages_fixture.h"

using RewardPagesLoad = RewardPagesFixture;

TEST_F(RewardPagesLoad, CouponCentreInEveryBrandAndLanguage)
{
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            useBrand(brand, lang);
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
            if (QQuickItem *tile = findItem(page, "creditTile_GC-1001-AB12"))
                tile->forceActiveFocus(Qt::TabFocusReason);
            shoot(QStringLiteral("CouponCentre_credits_focused") + suffix);
            page->setVisible(false);
            FakeRewards::instance().delayByPath.clear();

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
