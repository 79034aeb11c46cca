/*
 * Puts the store page's state, without its view, through plan and device choice, coupons, checkout
 * and the popups on the way. A test sets up the fake and the configuration, opens the page, acts
 * on it, and then checks the page's own values, the requests the fake received, or both. Actions
 * the test starts are mostly passed to run(), while work the page starts by itself, such as the
 * coupon check after a device change, is awaited with waitUntil. Loops over cases share one fake
 * and one set of models, so they reset, clear or take a count beforehand where an earlier case
 * could show through.
 */
#include "store/plan_card.h"
#include "tests/store/pages/store_page_fixture.h"

#include <QTimer>

using StorePage = StorePageFixture;

namespace {
// Builds a plan without the catalogue, using one text for both id and pid. Plans made with the
// default time count as equally long, which the VIP hint test relies on.
Plan makePlan(const char *id, const char *type, double price, qint64 link, qint64 time = 43200)
{
    Plan plan;
    plan.id = QLatin1String(id);
    plan.pid = QLatin1String(id);
    plan.type = QLatin1String(type);
    // Prices are stored in hundredths. The product is rounded because 30.99 * 100 need not come
    // out as exactly 3099 in floating point, and a plain cast could then cut it to 3098.
    plan.prices = QJsonObject { { QStringLiteral("rmb"), qint64(std::llround(price * 100)) } };
    plan.link = link;
    plan.time = time;
    plan.timeDisplay = time;
    return plan;
}

// The link of a request counts the devices beyond the plan's own, so 3 devices on a plan of 2 are
// sent as 1. Reading through QVariant accepts a number or a string, and a missing link gives an
// empty string.
QString linkOf(const FakeRequest &request)
{
    return request.params.value(QStringLiteral("link")).toVariant().toString();
}
} // namespace

// The route's type, pid and devices: the tab that holds the plan opens,
// the plan is chosen and the devices are kept inside its range.
TEST_F(StorePage, RouteArgumentsChooseTabPlanAndDevices)
{
    signInAlice();
    // The VIP plan covers 3 devices, as the route example has it.
    patchPlan(QStringLiteral("201"), QStringLiteral("link"), 3);
    struct Case
    {
        const char *type;
        const char *pid;
        qint64 devices;
        // 0 is the regular tab and 1 the VIP tab.
        int tab;
        int count;
    };
    // With 3 devices of its own, plan 201 may go from 3 to 23. Asking for 5 is kept, 50 is cut to
    // 23, and 1 or 2 is raised to 3. The last case names no type, so the tab has to come from the
    // plan alone.
    const Case cases[] = {
        { "vip", "201", 5, 1, 5 },
        { "vip", "201", 50, 1, 23 },
        { "vip", "201", 1, 1, 3 },
        // A regular plan asked for on the VIP tab: the tab follows the plan.
        { "vip", "102", 4, 0, 4 },
        { nullptr, "201", 2, 1, 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pid) + " " + std::to_string(c.devices));
        // The store model outlives each page, so it is reset to keep the plans of the previous
        // case from standing in for a fresh load.
        store->reset();
        StoreArgs args;
        if (c.type)
            args.type = QLatin1String(c.type);
        args.pid = QLatin1String(c.pid);
        args.devices = c.devices;
        StorePageState &page = openStore(args);
        ASSERT_TRUE(waitUntil([&] { return page.hasSelection() && page.tab() == c.tab; }, 2000));
        EXPECT_EQ(page.selectedPlan()->pid, QLatin1String(c.pid));
        EXPECT_EQ(page.deviceCount(), c.count);
        // The route's wishes are used up by the selection, so neither the pid nor the device count
        // may still be waiting.
        EXPECT_FALSE(page.pendingPid());
        EXPECT_FALSE(page.requestedDevices());
    }
}

TEST_F(StorePage, WithoutArgumentsTheFirstRecommendedPlanOfTheTabIsChosen)
{
    signInAlice();
    StorePageState &regular = openStore();
    // A selection that should not come cannot be waited for, so the page gets some time to make
    // one before the check.
    settle(20);
    // No regular plan of the fake is recommended.
    EXPECT_FALSE(regular.hasSelection());
    StoreArgs vip;
    vip.type = QStringLiteral("vip");
    // Neither value matches a plan, so the page has to fall back to the recommended plan of the
    // VIP tab.
    vip.id = QStringLiteral("nothing");
    vip.pid = QStringLiteral("nothing");
    StorePageState &page = openStore(vip);
    ASSERT_TRUE(waitUntil([&] { return page.hasSelection(); }, 2000));
    EXPECT_EQ(page.selectedPlan()->pid, QStringLiteral("201"));
    EXPECT_EQ(page.tab(), 1);
}

TEST_F(StorePage, ChoosingPlansAndDevicesSendsTheExtraDevices)
{
    signInAlice();
    StorePageState &page = openStore();
    const Plan monthly = plan(QStringLiteral("101")); // 19.90 for 2 devices
    const Plan quarterly = plan(QStringLiteral("102"));
    page.selectPlan(monthly);
    EXPECT_EQ(page.deviceCount(), 2);
    EXPECT_FALSE(page.canRemoveDevice());
    EXPECT_TRUE(page.canAddDevice());
    page.addDevice();
    EXPECT_EQ(page.deviceCount(), 3);
    // The price covers the plan's own 2 devices and grows in proportion to the count: 19.9 * 3 / 2
    // = 29.85.
    EXPECT_DOUBLE_EQ(page.plainTotal(), 19.9 * 3 / 2);
    EXPECT_EQ(page.totalText(), formatPlanPrice(monthly, 19.9 * 3 / 2));
    page.selectPlan(monthly);
    EXPECT_EQ(page.deviceCount(), 3) << "the same plan keeps its count";
    page.selectPlan(quarterly);
    EXPECT_EQ(page.deviceCount(), 3) << "another plan starts from its own devices";
    // Plan 102 brings 3 devices itself, so the 3 above does not yet prove that the count started
    // over. Going back to plan 101 does: it shows 2, and the device added before is gone.
    page.selectPlan(monthly);
    EXPECT_EQ(page.deviceCount(), 2);
    page.addDevice();

    run(page.checkout());
    ASSERT_TRUE(waitUntil([&] { return pays().size() == 1 && !page.busy(); }, 5000));
    EXPECT_EQ(pickerShown, 1);
    // The page stood at 3 devices on a plan of 2, and only the difference is sent: 3 - 2 = 1.
    EXPECT_EQ(linkOf(pays().first()), QStringLiteral("1"));
    EXPECT_EQ(
        pays().first().params.value(QStringLiteral("pid")).toVariant().toString(), QStringLiteral("101"));
    ASSERT_TRUE(waitUntil([&] { return !routes.isEmpty(); }, 2000));
    EXPECT_EQ(routes.first().name, QStringLiteral("paymentPending"));
    EXPECT_EQ(eventCount(QStringLiteral("payment_selected")), 1);
    const QVariantMap begin = lastEvent(QStringLiteral("begin_checkout"));
    EXPECT_DOUBLE_EQ(begin.value(QStringLiteral("value")).toDouble(), 19.9 * 3 / 2);
    EXPECT_FALSE(begin.contains(QStringLiteral("coupon")));
    const QVariantMap item = begin.value(QStringLiteral("items")).toList().value(0).toMap();
    // The event carries both counts, 3 chosen and 2 of the plan's own, where the pay request has
    // just the difference.
    EXPECT_EQ(item.value(QStringLiteral("item_variant")), QStringLiteral("link-3"));
    EXPECT_EQ(item.value(QStringLiteral("item_category2")), QStringLiteral("link-2"));
    EXPECT_EQ(item.value(QStringLiteral("item_id")), QStringLiteral("101"));

    // Down to the plan's own devices: "0".
    page.removeDevice();
    // Removing one leads from 3 to 2, the plan's own count, which is the lower end of the range.
    EXPECT_FALSE(page.canRemoveDevice());
    run(page.pay(QStringLiteral("alipay")));
    ASSERT_EQ(pays().size(), 2);
    EXPECT_EQ(linkOf(pays().last()), QStringLiteral("0"));
}

TEST_F(StorePage, APlanWithoutDevicesCountsAsOne)
{
    signInAlice();
    // The total is divided by the plan's own devices, so a 0 used as it stands would give an
    // infinite or undefined price. Counted as 1, the total is 19.9 * 1 / 1 = 19.9.
    patchPlan(QStringLiteral("101"), QStringLiteral("link"), 0);
    setConfig(QStringLiteral("max_extra_devices"), QStringLiteral("2"));
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    EXPECT_EQ(page.deviceCount(), 1);
    EXPECT_DOUBLE_EQ(page.plainTotal(), 19.9);
    EXPECT_FALSE(page.totalText().contains(QStringLiteral("NaN")));
    EXPECT_FALSE(page.totalText().contains(QStringLiteral("∞")));
    // Three additions against an allowance of 2: the count goes 2, 3, and the third leaves it at
    // 3.
    page.addDevice();
    page.addDevice();
    page.addDevice();
    EXPECT_EQ(page.deviceCount(), 3) << "1 … 1 + 2";
    run(page.checkout());
    EXPECT_EQ(pickerShown, 1);
}

TEST_F(StorePage, ANegativeDeviceAllowanceKeepsThePlansOwnDevices)
{
    signInAlice();
    // An allowance below zero counts as none. Added as it stands it would put the upper end at 3 -
    // 4 = -1, below the lower end of 3. With the range 3 to 3, the 9 asked for becomes 3 and
    // neither button has anywhere to go.
    setConfig(QStringLiteral("max_extra_devices"), QStringLiteral("-4"));
    StoreArgs args;
    args.pid = QStringLiteral("102");
    args.devices = 9;
    StorePageState &page = openStore(args);
    ASSERT_TRUE(waitUntil([&] { return page.hasSelection(); }, 2000));
    EXPECT_EQ(page.deviceCount(), 3);
    EXPECT_FALSE(page.canAddDevice());
    EXPECT_FALSE(page.canRemoveDevice());
}

TEST_F(StorePage, TheDeviceAllowanceIsReadAsAWholeNumberOfAnySize)
{
    signInAlice();
    // The upper end is the plan's 3 devices plus the setting. 99999999999 does not fit a 32-bit
    // int and still has to work as a limit, so 60 passes with room to add. Text that is no number
    // gives 3 + 20 = 23, and spaces around a number are ignored: 3 + 4 = 7.
    struct Case
    {
        const char *setting;
        int asked;
        int count;
        bool canAdd;
    };
    // Plan 102 brings 3 devices.
    const Case cases[] = {
        { "99999999999", 60, 60, true },
        { "abc", 60, 23, false },
        { " 4 ", 60, 7, false },
        { "", 9, 9, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        setConfig(QStringLiteral("max_extra_devices"), QString::fromLatin1(c.setting));
        StoreArgs args;
        args.pid = QStringLiteral("102");
        args.devices = c.asked;
        StorePageState &page = openStore(args);
        ASSERT_TRUE(waitUntil([&] { return page.hasSelection(); }, 2000));
        EXPECT_EQ(page.deviceCount(), c.count);
        EXPECT_EQ(page.canAddDevice(), c.canAdd);
    }
}

TEST_F(StorePage, TheVipHintNamesAVipPlanOfAboutTheSamePrice)
{
    StorePageState &page = openStore();
    struct Case
    {
        // Two conditions decide the cases. The selected total has to be above the VIP price less
        // 1: a total of 30 fails against 31.5 - 1 = 30.5 and passes against 30.99 - 1 = 29.99. A
        // VIP plan that is dearer per device is then left out, even when its whole price is below
        // the total.
        double vipPrice;
        qint64 vipLink;
        int devices;
        bool hint;
    };
    const Case cases[] = {
        { 30, 3, 1, true }, { 31.5, 3, 1, false }, // 30 is not above 30.5
        { 30.99, 3, 1, true }, { 40, 1, 1, false }, // dearer per device too
        { 40, 1, 2, false }, // 60 in all, but 30 a device against 40
        { 45, 2, 2, true }, // 60 in all, 30 a device against 22.5
        { 0, 3, 1, false }, // a free VIP plan is no hint
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vipPrice);
        // The plan "other" costs 1 for 5 devices and would meet both price conditions in each
        // case. Its time of 10080 against 43200 is what rules it out, so the cases without a hint
        // also check that the times are compared.
        store->regularPlans = { makePlan("r", "regular", 30, 1) };
        store->vipPlans = { makePlan("v2", "vip", c.vipPrice + 50, c.vipLink),
            makePlan("v", "vip", c.vipPrice, c.vipLink), makePlan("other", "vip", 1, 5, 10080) };
        // Choosing the same plan again keeps its device count, and the plan has the id "r" in each
        // case. Without clearing the selection first, devices added in one case could carry over
        // to the next.
        page.selectPlan(std::nullopt);
        page.selectPlan(store->regularPlans.first());
        // The regular plan starts at its own single device, so the loop begins at 1 and adds
        // devices - 1.
        for (int i = 1; i < c.devices; ++i)
            page.addDevice();
        const std::optional<Plan> hint = page.vipSamePriceCandidate();
        EXPECT_EQ(hint.has_value(), c.hint);
        if (hint && c.hint) {
            EXPECT_EQ(hint->id, QStringLiteral("v"));
            EXPECT_TRUE(page.vipHint().contains(QString::number(c.vipLink)));
        }
    }
    // The regular plan is still selected here, so the missing hint comes from the empty VIP list.
    store->vipPlans.clear();
    EXPECT_FALSE(page.vipSamePriceCandidate());
    page.selectPlan(makePlan("vv", "vip", 30, 3));
    store->vipPlans = { makePlan("v", "vip", 30, 3) };
    EXPECT_FALSE(page.vipSamePriceCandidate()) << "a VIP selection gets no hint";
}

TEST_F(StorePage, AFreeCouponGoesThroughTheFreeCheckout)
{
    signInAlice();
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    // Both codes bring the final price to 0. That price sends the checkout to a confirming popup
    // instead of the method picker, which is why pickerShown stays 0 to the end.
    for (const char *code : { "FREE", "NOFINAL" }) {
        SCOPED_TRACE(code);
        popups.clear();
        const qsizetype before = pays().size();
        checkCoupon(page, QLatin1String(code));
        ASSERT_TRUE(page.coupon()->priceApplied());
        EXPECT_EQ(page.coupon()->finalPrice(), QStringLiteral("0"));
        popupAnswer = QVariant(); // the close icon
        run(page.checkout());
        ASSERT_EQ(popups.size(), 1);
        EXPECT_EQ(popups.first().title,
            LocaleModel::instance().translate(QStringLiteral("free_checkout_popup_title")));
        EXPECT_TRUE(popups.first().closeButton);
        // Closing the popup calls the checkout off without a request. The coupon stays applied, so
        // the next checkout asks again and, once confirmed, pays.
        EXPECT_EQ(pays().size(), before);
        popupAnswer = true;
        run(page.checkout());
        ASSERT_EQ(pays().size(), before + 1);
        // No picker was shown, so the method has to come from the page itself.
        EXPECT_EQ(pays().last().params.value(QStringLiteral("method")).toString(), QStringLiteral("free"));
        EXPECT_EQ(pays().last().params.value(QStringLiteral("coupons")).toArray(),
            QJsonArray { QLatin1String(code) });
        EXPECT_EQ(pickerShown, 0);
        // Takes the accepted code away before the next round, whose payment is expected to carry
        // its own code alone.
        page.coupon()->clear();
    }
}

TEST_F(StorePage, TheRegularVersusVipPopupShowsUpToItsLimitOverVisits)
{
    setConfig(QStringLiteral("popup_display_limit"), QStringLiteral("2"));
    // Each visit is a new page, so the limit can only hold because the count is kept in the
    // preferences. With a limit of 2, the third visit adds no popup.
    for (int visit = 0; visit < 3; ++visit) {
        StorePageState &page = openStore();
        page.selectTab(1);
        page.selectTab(0);
        answered();
    }
    EXPECT_EQ(popups.size(), 2);
    EXPECT_EQ(prefs->getInt(QStringLiteral("planDiffPopupCount")), 2);

    // Ticking "not_show_again" once stores the limit.
    setConfig(QStringLiteral("popup_display_limit"), QStringLiteral("5"));
    popups.clear();
    tickNotShowAgain = true;
    StorePageState &page = openStore();
    page.selectTab(1);
    answered();
    ASSERT_EQ(popups.size(), 1);
    EXPECT_TRUE(popups.first().checkbox);
    // The visits above left the count at 2, below the new limit of 5, so the popup came once more.
    // The ticked box then raises the count straight to 5 instead of 3.
    EXPECT_EQ(page.planDiffPopupCount(), 5);
    // With the count at the limit, neither the page already open nor a new one may show the popup
    // again.
    page.selectTab(1);
    StorePageState &again = openStore();
    again.selectTab(1);
    answered();
    EXPECT_EQ(popups.size(), 1);
}

TEST_F(StorePage, TheShopPopupComesBeforeTheRoutesCoupon)
{
    signInAlice();
    setConfig(QStringLiteral("shop_popup"), QStringLiteral("Half price today"));
    setConfig(QStringLiteral("shop_popup_link"), QStringLiteral("http://127.0.0.1:9/offers"));
    // Stays -1 if the popup does not open, which keeps that failure apart from a popup that opened
    // before any check, counted as 0.
    qsizetype checksWhenShown = -1;
    // Replaces the fixture's answers because the number of coupon checks has to be read at the
    // moment the popup opens. By the time the test goes on, the check has already been made.
    shell->onDialog = [&](RouterEntry &entry) -> std::optional<QVariant> {
        if (entry.view() == QLatin1String("LoadingOverlayView"))
            return std::nullopt; // closes itself
        auto *state = qobject_cast<PopupDialogState *>(entry.state());
        if (!state)
            return QVariant();
        checksWhenShown = couponChecks().size();
        popups.append({ state->property("title").toString(), state->dismissLabel(),
            state->property("closeButton").toBool(), false });
        return QVariant(true);
    };
    StoreArgs args;
    args.pid = QStringLiteral("101");
    args.coupon = QStringLiteral("PCT10");
    StorePageState &page = openStore(args);
    ASSERT_TRUE(waitUntil([&] { return page.coupon()->valid(); }, 5000));
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(checksWhenShown, 0);
    EXPECT_EQ(
        popups.first().dismissLabel, LocaleModel::instance().translate(QStringLiteral("popup_redirect")));
    EXPECT_TRUE(popups.first().closeButton);
    // The popup was answered with true, which follows its link, and the opening is recorded as
    // coming from the shop notice.
    EXPECT_EQ(openedLinks, QStringList { QStringLiteral("http://127.0.0.1:9/offers") });
    EXPECT_EQ(linkTypes(), QStringList { QStringLiteral("launch_url_shop_notice") });
    EXPECT_TRUE(page.coupon()->open());
    EXPECT_EQ(page.coupon()->codes(), QStringList { QStringLiteral("PCT10") });
    EXPECT_FALSE(page.coupon()->pending());

    // Without a popup the coupon is applied at once; without a plan it waits
    // for the first selection.
    setConfig(QStringLiteral("shop_popup"), QString());
    popups.clear();
    StoreArgs later;
    later.coupon = QStringLiteral("DAYS7");
    StorePageState &second = openStore(later);
    settle(30);
    EXPECT_TRUE(popups.isEmpty());
    EXPECT_TRUE(second.coupon()->open());
    EXPECT_FALSE(second.coupon()->checked());
    second.selectPlan(plan(QStringLiteral("102")));
    ASSERT_TRUE(waitUntil([&] { return second.coupon()->valid(); }, 5000));
    EXPECT_TRUE(second.coupon()->daysApplied());
}

TEST_F(StorePage, ASecondCheckoutTapSendsNothing)
{
    signInAlice();
    // Holds back the pay reply so that the second tap arrives while the page is still busy with
    // the first.
    host->addFault(FakeFault::delay(300).onPath(QStringLiteral("/api/v3/pay")));
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    page.checkoutPressed();
    // The second tap comes once the method is picked, while the pay request
    // is on its way.
    ASSERT_TRUE(waitUntil([&] { return page.busy(); }, 3000));
    page.checkoutPressed();
    settle(50);
    EXPECT_TRUE(page.busy());
    // A coupon check waits for the checkout too.
    checkCoupon(page, QStringLiteral("PCT10"));
    EXPECT_TRUE(couponChecks().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !page.busy(); }, 5000));
    settle(50);
    EXPECT_EQ(pays().size(), 1);
    // Both taps get as far as the picker. The second is stopped after that, when it would start a
    // payment on a busy page, so there are two pickers but one request.
    EXPECT_EQ(pickerShown, 2);
}

TEST_F(StorePage, SignedOutCheckoutsAndChecksAskForAnAccount)
{
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    // Without an account the prompt takes the place of the request. One comes from this payment
    // and one from the coupon check below, which makes 2 prompts and no request of either kind.
    run(page.pay(QStringLiteral("alipay")));
    // One prompt at a time: the next asks once this one is answered.
    answered();
    checkCoupon(page, QStringLiteral("PCT10"));
    EXPECT_EQ(accountPrompts, 2);
    EXPECT_TRUE(pays().isEmpty());
    EXPECT_TRUE(couponChecks().isEmpty());
}

// Each reply of the coupon check and what it leaves in the page.
TEST_F(StorePage, CouponRepliesLandInThePage)
{
    signInAlice();
    // Sets the plan's time explicitly, so the days expected in the table do not hang on what the
    // fake's catalogue holds.
    patchPlan(QStringLiteral("101"), QStringLiteral("time"), 43200);
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    // Expected texts come from the same translations the page uses, so the cases hold whatever
    // language is set.
    const auto tr = [](const char *key, const QVariantMap &extras = {}) {
        return LocaleModel::instance().translate(QLatin1String(key), std::nullopt, extras);
    };
    struct Case
    {
        const char *code;
        bool valid;
        // Worked from the plan's 19.9: FIX5 leaves 19.9 - 5 = 14.9 and PCT10 leaves 19.9 * 0.9 =
        // 17.91.
        const char *price; // "" when no price applies
        const char *days; // "" when no days apply
        QString error;
    };
    // When the refusal carries the amount, the text gets a colon and the formatted sum. MINBARE
    // stands for a refusal without one, where the placeholder is filled with nothing.
    const QString minimum = tr("minimum_amount_required_coupon",
        { { QStringLiteral("amount"), QStringLiteral(": ") + formatCurrency(100) } });
    const Case cases[] = {
        { "DAYS7", true, "", "37", {} },
        { "FIX5", true, "14.9", "", {} },
        { "BOTH", true, "14.9", "37", {} },
        { "PCT10", true, "17.91", "", {} },
        { "NOFINAL", true, "0", "", {} },
        { "INACTIVE", false, "", "", tr("inactive_coupon") },
        { "NOTYET", false, "", "", tr("not_yet_valid_coupon") },
        { "USEDUP", false, "", "", tr("usage_limit_reached_coupon") },
        { "USERLIMIT", false, "", "", tr("usage_limit_reached_user") },
        { "NOTFIRST", false, "", "", tr("not_first_time_buyer_coupon") },
        { "NOTPAID", false, "", "", tr("not_paid_user_coupon") },
        { "NOPID", false, "", "", tr("plan_not_found") },
        { "ODD", false, "", "", tr("invalid_coupon") },
        { "UNKNOWN", false, "", "", tr("invalid_coupon") },
        { "MIN100", false, "", "", minimum },
        { "MINBARE", false, "", "",
            tr("minimum_amount_required_coupon", { { QStringLiteral("amount"), QString() } }) },
        { "OKBUTNOT", false, "", "", tr("invalid_coupon") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // A valid code before each case: a refusal must not leave its price.
        page.coupon()->clear();
        checkCoupon(page, QStringLiteral("FIX5"));
        ASSERT_TRUE(page.coupon()->priceApplied());
        page.coupon()->reset();
        checkCoupon(page, QLatin1String(c.code));
        EXPECT_TRUE(page.coupon()->checked());
        EXPECT_EQ(page.coupon()->valid(), c.valid);
        EXPECT_EQ(page.coupon()->error(), !c.valid);
        // string_view compares the characters. Comparing the const char pointer with a literal
        // directly would compare addresses.
        EXPECT_EQ(page.coupon()->priceApplied(), std::string_view(c.price) != "");
        if (page.coupon()->priceApplied())
            EXPECT_EQ(page.coupon()->finalPrice(), QLatin1String(c.price));
        EXPECT_EQ(page.coupon()->daysApplied(), std::string_view(c.days) != "");
        if (page.coupon()->daysApplied())
            EXPECT_EQ(page.coupon()->finalDays(), QLatin1String(c.days));
        // A refused code must not stay in the list, because the checkout sends whatever codes are
        // in it.
        EXPECT_EQ(page.coupon()->codes(), c.valid ? QStringList { QLatin1String(c.code) } : QStringList());
        if (!c.valid)
            EXPECT_EQ(page.coupon()->errorText(), c.error);
        EXPECT_FALSE(page.busy());
    }
    // The request names the plan, the extra devices and the one code.
    const FakeRequest last = couponChecks().last();
    EXPECT_EQ(last.params.value(QStringLiteral("pid")).toVariant().toString(), QStringLiteral("101"));
    EXPECT_EQ(linkOf(last), QStringLiteral("0"));
    EXPECT_EQ(last.params.value(QStringLiteral("token")).toString(), QString::fromLatin1(kAliceToken));
    EXPECT_TRUE(last.params.value(QStringLiteral("currency")).isNull());
}

TEST_F(StorePage, CouponCodesStayUniqueAndFollowDevicesAndPlans)
{
    signInAlice();
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    // An empty field is an error of its own, without a request.
    checkCoupon(page, QString());
    EXPECT_TRUE(page.coupon()->error());
    EXPECT_EQ(page.coupon()->errorKey(), QStringLiteral("required_field_empty"));
    EXPECT_TRUE(couponChecks().isEmpty());
    // Typing while the error shows starts over.
    page.coupon()->edited(QStringLiteral("PCT10"));
    EXPECT_FALSE(page.coupon()->error());
    EXPECT_FALSE(page.coupon()->checked());

    // Checking the same code twice must leave it in the list once.
    run(page.validateCoupons());
    run(page.validateCoupons());
    EXPECT_EQ(page.coupon()->codes(), QStringList { QStringLiteral("PCT10") });
    // The total shows the price after the coupon, 19.9 * 0.9 = 17.91, and the struck text keeps
    // the 19.9 from before it.
    EXPECT_EQ(page.totalText(), formatPlanPrice(plan(QStringLiteral("101")), 17.91));
    EXPECT_EQ(page.struckTotalText(), formatPlanPrice(plan(QStringLiteral("101")), 19.9));
    const qsizetype before = couponChecks().size();
    // The final price was worked out for the old device count, so the page has to ask again
    // without being told to. The new request carries the added device as link 1.
    page.addDevice();
    ASSERT_TRUE(waitUntil([&] { return couponChecks().size() == before + 1 && !page.busy(); }, 5000));
    EXPECT_EQ(linkOf(couponChecks().last()), QStringLiteral("1"));
    page.selectPlan(plan(QStringLiteral("102")));
    // Waits for the page to be idle as well as for the request, since a payment started on a busy
    // page would not be sent.
    ASSERT_TRUE(waitUntil([&] { return couponChecks().size() == before + 2 && !page.busy(); }, 5000));
    EXPECT_EQ(couponChecks().last().params.value(QStringLiteral("pid")).toVariant().toString(),
        QStringLiteral("102"));

    // The checkout sends the accepted code; clearing removes it.
    run(page.pay(QStringLiteral("alipay")));
    EXPECT_EQ(pays().last().params.value(QStringLiteral("coupons")).toArray(),
        QJsonArray { QStringLiteral("PCT10") });
    page.coupon()->clear();
    EXPECT_FALSE(page.coupon()->open());
    EXPECT_EQ(page.coupon()->text(), QString());
    EXPECT_FALSE(page.coupon()->priceApplied());
    // The payment still goes out after the clearing, now with an empty list of coupons.
    run(page.pay(QStringLiteral("alipay")));
    EXPECT_EQ(pays().last().params.value(QStringLiteral("coupons")).toArray(), QJsonArray());
    // No check has run since the clearing: a device change sends none.
    const qsizetype after = couponChecks().size();
    page.addDevice();
    settle(50);
    EXPECT_EQ(couponChecks().size(), after);
}

TEST_F(StorePage, AnEndedSessionLeavesTheCouponStateAlone)
{
    signInAlice();
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    checkCoupon(page, QStringLiteral("FIX5"));
    ASSERT_TRUE(page.coupon()->valid());
    // The token is removed on the fake server only. The app still takes itself to be signed in,
    // sends the check, and learns from the reply that the session is over.
    FakeAccountStore::instance().removeToken(aliceTid);
    checkCoupon(page, QStringLiteral("PCT10"));
    // An ended session says nothing about PCT10, so the earlier result stays whole: FIX5, its
    // price of 14.9 and no error. The sign-out is seen only in the last line of the test.
    EXPECT_TRUE(page.coupon()->valid());
    EXPECT_FALSE(page.coupon()->error());
    EXPECT_EQ(page.coupon()->finalPrice(), QStringLiteral("14.9"));
    EXPECT_EQ(page.coupon()->codes(), QStringList { QStringLiteral("FIX5") });
    EXPECT_FALSE(page.busy());
    EXPECT_TRUE(waitUntil([&] { return !users->isSignedIn(); }, 2000));
}

TEST_F(StorePage, AFailedCheckShowsItsErrorAndKeepsNoPrice)
{
    signInAlice();
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    checkCoupon(page, QStringLiteral("FIX5"));
    page.coupon()->reset();
    // The status accepts the code, but a text stands where the prices belong and a bare number
    // inside the discounts. The page has to keep the acceptance and take neither a price nor days
    // from such a reply. The count of 1 leaves the following checks to the next fault.
    host->addFault(FakeFault::raw(R"({"status":"ok","final_prices":"lots","discount_amounts":[1]})")
                       .onPath(QStringLiteral("/api/v3/coupons/validate"))
                       .count(1));
    checkCoupon(page, QStringLiteral("FIX5"));
    EXPECT_TRUE(page.coupon()->valid()) << "a reply of the wrong shape takes no price";
    EXPECT_FALSE(page.coupon()->priceApplied());
    EXPECT_FALSE(page.coupon()->daysApplied());
    page.coupon()->reset();
    // A connection that breaks off gives no verdict, so it ends as an error with a text, and the
    // code that was accepted before is no longer listed.
    host->addFault(FakeFault::closeEarly().onPath(QStringLiteral("/api/v3/coupons/validate")));
    checkCoupon(page, QStringLiteral("FIX5"));
    EXPECT_TRUE(page.coupon()->error());
    EXPECT_FALSE(page.coupon()->errorText().isEmpty());
    EXPECT_FALSE(page.coupon()->priceApplied());
    EXPECT_TRUE(page.coupon()->codes().isEmpty());
}

TEST_F(StorePage, AFailedPayKeepsThePageAndShowsTheMessage)
{
    signInAlice();
    // Makes the fake refuse payment for plan 101 with this reason. The user sees the translated
    // gateway message, not the server's words.
    FakeStore::instance().payReasonByPid.insert(QStringLiteral("101"), QStringLiteral("system busy"));
    StorePageState &page = openStore();
    page.selectPlan(plan(QStringLiteral("101")));
    // Moves the count from 2 to 3, so that a page which went back to the plan's own devices after
    // the failure would be noticed.
    page.addDevice();
    run(page.pay(QStringLiteral("alipay")));
    ASSERT_TRUE(waitUntil([&] { return !presenter.shown.isEmpty(); }, 2000));
    EXPECT_EQ(presenter.shown.last().message,
        LocaleModel::instance().translate(QStringLiteral("payment_gateway_busy")));
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.deviceCount(), 3);
    EXPECT_TRUE(routes.isEmpty());
}

TEST_F(StorePage, AnotherKindOfUserLoadsThePlansAgain)
{
    StorePageState &page = openStore();
    (void)page;
    // Taken after the signed-out page has its plans, so the one further request is the load that
    // signing in brings.
    const qsizetype before = requestsTo(QStringLiteral("/api/v3/plan/get"));
    signInAlice();
    ASSERT_TRUE(
        waitUntil([&] { return requestsTo(QStringLiteral("/api/v3/plan/get")) == before + 1; }, 5000));
}
