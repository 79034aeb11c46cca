/*
 * Follows an upgrade from the user's current order to its payment. The page loads the order,
 * proposes a target plan, asks the server what the old order is worth, and takes that from the new
 * total to get the difference to pay. Account data, the discount script and configuration must be
 * in place before openUpgrade, which builds the page and waits for its load. The fixture keeps one
 * page at a time, so a second openUpgrade destroys the first, and references to it must not be
 * used afterwards.
 */
#include "core/app_values.h"
#include "store/pages/plan_upgrade_page_state.h"
#include "tests/store/pages/store_page_fixture.h"

namespace {
QJsonObject order(const char *oid, const char *pid, const char *state, qint64 link = 2)
{
    // The order carries the running app's id because one from another app cannot be upgraded. By
    // default it has two devices, and a flow of -1 stands for unlimited data.
    return QJsonObject { { "oid", oid }, { "pid", pid }, { "state", state }, { "app", AppValues::appId() },
        { "link", link }, { "flow", -1 }, { "name", "Monthly" }, { "time", 2592000 } };
}
} // namespace

class PlanUpgrade : public StorePageFixture
{
protected:
    void SetUp() override
    {
        StorePageFixture::SetUp();
        alice().accesses = QJsonArray { order("o-1", "101", "enable") };
    }
    void TearDown() override
    {
        // The page holds plain pointers to the user, store and access models, so it goes before
        // the base class tears the fixture down. The configured minimum is shared and would
        // otherwise reach later tests.
        page.reset();
        ConfigConsts::remove(QStringLiteral("plan_upgrade_min_amount"));
        StorePageFixture::TearDown();
    }
    FakeAccount &alice() { return *FakeAccountStore::instance().account(QStringLiteral("1001")); }

    // The page as the route opens it for a signed-in user, its load done.
    PlanUpgradePageState &openUpgrade(
        std::optional<QString> pid = std::nullopt, std::optional<qint64> devices = {})
    {
        // Construction loads nothing by itself; onDependenciesChanged starts the load, as it does
        // when the models change. For a signed-out user there is nothing to wait for, and the page
        // comes back without an order.
        page = std::make_unique<PlanUpgradePageState>(
            pid, devices, PlanUpgradePageState::Models { users.get(), store.get(), access.get() });
        page->onDependenciesChanged();
        waitUntil([this] { return !page->loading(); }, 5000);
        settle(20);
        return *page;
    }
    qsizetype discountRequests() const { return requestsTo(QStringLiteral("/api/v3/pay/discount")); }

    std::unique_ptr<PlanUpgradePageState> page;
};

TEST_F(PlanUpgrade, ProposesALongerPlanAndWorksOutTheDifference)
{
    signInAlice();
    PlanUpgradePageState &p = openUpgrade();
    ASSERT_TRUE(p.upgradeable());
    ASSERT_TRUE(p.target());
    EXPECT_EQ(p.target()->pid, QStringLiteral("201"));
    EXPECT_EQ(p.devices(), 5);
    EXPECT_EQ(p.candidates().first().pid, QStringLiteral("201")) << "VIP plans first";
    EXPECT_EQ(p.tradeIn(), 15.0);
    // The target costs 298 with its own five devices and the old order is worth 15, which leaves
    // 283 to pay.
    EXPECT_DOUBLE_EQ(p.difference(), 298 - 15);
    EXPECT_TRUE(p.canUpgrade());
    EXPECT_FALSE(p.dynamicDiscount());
    const FakeRequest asked = host->requestsTo(QStringLiteral("/api/v3/pay/discount")).first();
    EXPECT_EQ(asked.params.value(QStringLiteral("upgrading_from_oid")).toString(), QStringLiteral("o-1"));
    EXPECT_EQ(asked.params.value(QStringLiteral("pid")).toString(), QStringLiteral("201"));
    // The discount request sends the full number of devices. The payment request uses the same
    // parameter name for the extra devices only.
    EXPECT_EQ(asked.params.value(QStringLiteral("link")).toString(), QStringLiteral("5"));
    EXPECT_EQ(host->requestsTo(QStringLiteral("/api/v3/access/get"))
                  .first()
                  .params.value(QStringLiteral("include_upgrade_access")),
        QStringLiteral("true"));
}

TEST_F(PlanUpgrade, TheSmallestDifferenceIsTenByDefault)
{
    signInAlice();
    FakeStore::instance().tradeInCents = 28801; // 298 - 288.01 = 9.99
    PlanUpgradePageState &low = openUpgrade();
    EXPECT_FALSE(low.canUpgrade());
    EXPECT_TRUE(low.minAmountText().contains(QStringLiteral("10.0"))) << low.minAmountText().toStdString();
    // The minimum is inclusive: 298 - 288 is exactly 10 and may be upgraded, while one cent more
    // of trade-in gives 9.99 and is refused with a text naming the minimum. A configured value
    // that is not a number falls back to 10.
    FakeStore::instance().tradeInCents = 28800;
    PlanUpgradePageState &exact = openUpgrade();
    EXPECT_DOUBLE_EQ(exact.difference(), 10);
    EXPECT_TRUE(exact.canUpgrade());
    EXPECT_TRUE(exact.minAmountText().isEmpty());
    ConfigConsts::set(QStringLiteral("plan_upgrade_min_amount"), QStringLiteral("lots"));
    EXPECT_DOUBLE_EQ(openUpgrade().minAmount(), 10.0);
}

TEST_F(PlanUpgrade, ADynamicTradeInIsAskedAgainAfterEveryChange)
{
    signInAlice();
    struct Case
    {
        FakeDiscountScript script;
        bool asksAgain;
    };
    for (const Case c : { Case { FakeDiscountScript::Dynamic, true },
             Case { FakeDiscountScript::PriceOnly, true }, Case { FakeDiscountScript::Fixed, false } }) {
        SCOPED_TRACE(int(c.script));
        FakeStore::instance().discount = c.script;
        PlanUpgradePageState &p = openUpgrade();
        EXPECT_EQ(p.dynamicDiscount(), c.asksAgain);
        const qsizetype before = discountRequests();
        p.addDevice();
        ASSERT_TRUE(waitUntil([&] { return !p.loading(); }, 5000));
        settle(20);
        // A fixed trade-in is kept when the devices change, so no request goes out. The other two
        // scripts make the page ask again, with the new number of devices.
        EXPECT_EQ(discountRequests(), before + (c.asksAgain ? 1 : 0));
        if (c.asksAgain) {
            EXPECT_EQ(host->requestsTo(QStringLiteral("/api/v3/pay/discount"))
                          .last()
                          .params.value(QStringLiteral("link")),
                QStringLiteral("6"));
            // The server's price is the difference.
            EXPECT_DOUBLE_EQ(p.difference(), 298.0 * 6 / 5 - 15);
        }
    }
}

TEST_F(PlanUpgrade, WithoutATradeInTheWholeTotalIsTheDifference)
{
    signInAlice();
    FakeStore::instance().discount = FakeDiscountScript::NoDiscount;
    PlanUpgradePageState &p = openUpgrade();
    // Having no trade-in is not the same as being refused one: the upgrade goes on at the full
    // price, whereas a refusal makes the order not upgradeable.
    EXPECT_FALSE(p.tradeIn());
    EXPECT_TRUE(
        p.tradeInText().contains(LocaleModel::instance().translate(QStringLiteral("not_applicable"))));
    EXPECT_DOUBLE_EQ(p.difference(), 298);
}

TEST_F(PlanUpgrade, DeviceRangeAndTheLinkSent)
{
    signInAlice();
    ConfigConsts::set(QStringLiteral("max_extra_devices"), QStringLiteral("3"));
    PlanUpgradePageState &p = openUpgrade(QStringLiteral("101"));
    ASSERT_EQ(p.target()->pid, QStringLiteral("101"));
    // The requested pid is used up once the load has applied it, so it cannot override a later
    // choice.
    EXPECT_FALSE(p.requestedPid());
    EXPECT_EQ(p.devices(), 2);
    EXPECT_FALSE(p.canRemoveDevice());
    // The range runs from the plan's own two devices to two plus the three extra ones allowed.
    // Five presses therefore stop at five, and the five removals further down stop at two again.
    for (int i = 0; i < 5; ++i)
        p.addDevice();
    EXPECT_EQ(p.devices(), 5);
    EXPECT_FALSE(p.canAddDevice());
    run(p.payWithMethod(QStringLiteral("alipay")));
    ASSERT_EQ(pays().size(), 1);
    // Only devices beyond the plan's own are sent: 5 - 2 = 3 here, and "0" after the removals.
    EXPECT_EQ(pays().last().params.value(QStringLiteral("link")).toString(), QStringLiteral("3"));
    EXPECT_EQ(
        pays().last().params.value(QStringLiteral("upgrading_from_oid")).toString(), QStringLiteral("o-1"));
    ASSERT_TRUE(waitUntil([&] { return !routes.isEmpty(); }, 2000));
    EXPECT_EQ(routes.last().name, QStringLiteral("paymentPending"));
    EXPECT_EQ(routes.last().how, StorePageLinks::Open::Replace);
    EXPECT_EQ(routes.last().params.value(QStringLiteral("fromOid")), QStringLiteral("o-1"));
    for (int i = 0; i < 5; ++i)
        p.removeDevice();
    EXPECT_EQ(p.devices(), 2);
    run(p.payWithMethod(QStringLiteral("alipay")));
    ASSERT_EQ(pays().size(), 2);
    EXPECT_EQ(pays().last().params.value(QStringLiteral("link")).toString(), QStringLiteral("0"));
}

TEST_F(PlanUpgrade, AnUnknownPidGetsTheProposalWithItsDevicesClamped)
{
    signInAlice();
    PlanUpgradePageState &p = openUpgrade(QStringLiteral("nope"), 4);
    ASSERT_TRUE(p.target());
    EXPECT_EQ(p.target()->pid, QStringLiteral("201"));
    EXPECT_EQ(p.devices(), 5) << "4 raised to the plan's own 5";
    EXPECT_FALSE(p.requestedDevices());
    // Later choices start from each plan's own devices.
    p.chooseCandidate(1);
    EXPECT_EQ(p.devices(), int(p.candidates().at(1).link));

    // A negative allowance puts the upper bound at 5 - 3 = 2, below the plan's own five devices.
    // The nine requested devices then end at five, not at two.
    ConfigConsts::set(QStringLiteral("max_extra_devices"), QStringLiteral("-3"));
    PlanUpgradePageState &negative = openUpgrade(QStringLiteral("201"), 9);
    EXPECT_EQ(negative.devices(), 5) << "the lower bound wins";
}

TEST_F(PlanUpgrade, APlanWithoutDevicesCountsAsOne)
{
    signInAlice();
    patchPlan(QStringLiteral("201"), QStringLiteral("link"), 0);
    PlanUpgradePageState &p = openUpgrade();
    ASSERT_EQ(p.target()->pid, QStringLiteral("201"));
    // A plan that lists zero devices is counted as having one, which also keeps the price per
    // device defined: one device costs 298 and two cost 596.
    EXPECT_EQ(p.devices(), 1);
    EXPECT_DOUBLE_EQ(p.total(), 298);
    p.addDevice();
    EXPECT_DOUBLE_EQ(p.total(), 596);
}

TEST_F(PlanUpgrade, APayingUpgradeLeadsToItsPayment)
{
    signInAlice();
    // Upgrades are stored under the id of the order they replace. One that is still being paid
    // sends the user to its payment page, with both orders in the route, and no trade-in is asked
    // for.
    alice().upgrades.insert(QStringLiteral("o-1"), order("o-9", "201", "paying", 5));
    PlanUpgradePageState &p = openUpgrade();
    (void)p;
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.first().name, QStringLiteral("paymentPending"));
    EXPECT_EQ(routes.first().how, StorePageLinks::Open::Replace);
    EXPECT_EQ(routes.first().params.value(QStringLiteral("oid")), QStringLiteral("o-9"));
    EXPECT_EQ(routes.first().params.value(QStringLiteral("fromOid")), QStringLiteral("o-1"));
    EXPECT_EQ(routes.first().params.value(QStringLiteral("upgradeOrder")).value<Access>().oid,
        QStringLiteral("o-9"));
    EXPECT_EQ(routes.first().params.value(QStringLiteral("currentOrder")).value<Access>().oid,
        QStringLiteral("o-1"));
    EXPECT_EQ(discountRequests(), 0);
}

TEST_F(PlanUpgrade, OrdersThatCannotBeUpgraded)
{
    signInAlice();
    struct Case
    {
        const char *name;
        QJsonArray accesses;
        FakeDiscountScript discount;
        bool expired;
    };
    QJsonObject otherApp = order("o-1", "101", "enable");
    otherApp.insert("app", "someone-else");
    // Only the disabled order counts as expired and gets the label for that. The others are merely
    // not upgradeable, including the last one, where the order itself is fine but the server
    // refuses the trade-in.
    const Case cases[] = {
        { "expired", { order("o-1", "101", "disable") }, FakeDiscountScript::Fixed, true },
        { "no order", {}, FakeDiscountScript::Fixed, false },
        { "another app", { otherApp }, FakeDiscountScript::Fixed, false },
        { "a plan the store does not sell", { order("o-1", "999", "enable") }, FakeDiscountScript::Fixed,
            false },
        { "a refused trade-in", { order("o-1", "101", "enable") }, FakeDiscountScript::Refuse, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alice().accesses = c.accesses;
        FakeStore::instance().discount = c.discount;
        PlanUpgradePageState &p = openUpgrade();
        EXPECT_FALSE(p.upgradeable());
        EXPECT_EQ(p.expired(), c.expired);
        EXPECT_EQ(p.labels().value(QStringLiteral("button")).toString(),
            LocaleModel::instance().translate(c.expired ? QStringLiteral("plan_expired_button")
                                                        : QStringLiteral("plan_not_upgradeable_button")));
        // Never upgradeable again on this page.
        p.onDependenciesChanged();
        settle(20);
        EXPECT_FALSE(p.upgradeable());
    }
}

TEST_F(PlanUpgrade, SignedOutAsksForAnAccountAndLoadsNothing)
{
    PlanUpgradePageState &p = openUpgrade();
    settle(20);
    // The prompt comes once, and no order request goes out for a user who is not signed in.
    EXPECT_EQ(accountPrompts, 1);
    EXPECT_FALSE(p.hasCurrentOrder());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/access/get")), 0);
}

TEST_F(PlanUpgrade, TheUpgradeButtonChecksOutThroughThePicker)
{
    signInAlice();
    PlanUpgradePageState &p = openUpgrade();
    // An empty choice stands for a picker closed without a method: nothing is paid and the page
    // stays usable, so the second press can go through.
    pickedMethod.reset();
    run(p.onUpgradePressed());
    EXPECT_TRUE(pays().isEmpty()) << "closed without a method";
    pickedMethod = QStringLiteral("wechat");
    run(p.onUpgradePressed());
    ASSERT_EQ(pays().size(), 1);
    EXPECT_EQ(pays().first().params.value(QStringLiteral("pid")).toString(), QStringLiteral("201"));
    EXPECT_EQ(pays().first().params.value(QStringLiteral("method")).toString(), QStringLiteral("wechat"));
    ASSERT_TRUE(waitUntil([&] { return !routes.isEmpty(); }, 2000));
    // The chosen method leads to a payment shown as a QR code, and the page is no longer loading
    // once checkout is over.
    EXPECT_EQ(routes.last().params.value(QStringLiteral("qrcode")), QVariant(true));
    EXPECT_FALSE(p.loading());
}
