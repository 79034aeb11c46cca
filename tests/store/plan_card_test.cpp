/*
 * Checks the texts and numbers a plan card derives from a plan: days, bonus, discount, traffic,
 * devices, badge and unit price. Plans are filled in directly, without JSON, and PlanCard::of
 * turns each into a card. A card holds results worked out at that moment, so the tests build a new
 * one after changing the plan.
 */
#include "core/helpers.h"
#include "core/locale_model.h"
#include "store/plan_card.h"

#include <gtest/gtest.h>

namespace {
// Times are in minutes and prices in hundredths, so 43200 is 30 days and 3000 is ¥30. The list
// price key is left out entirely when none is given, which keeps "no list price" apart from a list
// price of 0.
Plan planOf(qint64 time, qint64 timeDisplay, qint64 rmb, std::optional<qint64> display = std::nullopt)
{
    Plan plan;
    plan.id = QStringLiteral("1");
    plan.pid = QStringLiteral("1");
    plan.time = time;
    plan.timeDisplay = timeDisplay;
    plan.bonusTime = time - timeDisplay;
    QJsonObject prices { { QStringLiteral("rmb"), rmb } };
    if (display)
        prices.insert(QStringLiteral("rmb_display"), *display);
    plan.prices = prices;
    plan.link = 1;
    return plan;
}

// Expected texts come from the same locale model as the card's, so the tests do not depend on the
// wording or the current language.
QString tr(const char *key, const QVariantMap &extras = {})
{
    return LocaleModel::instance().translate(QLatin1String(key), std::nullopt, extras);
}
} // namespace

TEST(PlanCard, DurationsTruncateAndBonusShowsBoth)
{
    struct Case
    {
        qint64 time;
        qint64 timeDisplay;
        qint64 days;
        std::optional<qint64> struck;
        qint64 bonusDays;
    };
    // Days are minutes divided by 1440 with the rest dropped: 2000 gives 1 and 1439 gives 0. For
    // 50400 against 43200 the card has 35 days, strikes out 30 and shows a bonus of 7200 / 1440 =
    // 5.
    const Case cases[] = {
        { 43200, 43200, 30, std::nullopt, 0 },
        { 50400, 43200, 35, 30, 5 },
        { 2000, 2000, 1, std::nullopt, 0 },
        { 1439, 1439, 0, std::nullopt, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        const Plan plan = planOf(c.time, c.timeDisplay, 3000);
        const PlanCard card = PlanCard::of(plan);
        EXPECT_EQ(card.days, c.days);
        EXPECT_EQ(card.struckDays, c.struck);
        if (c.struck)
            EXPECT_EQ(card.bonusText,
                tr("plan_time_bonus",
                    { { QStringLiteral("days"), *c.struck },
                        { QStringLiteral("days_bonus"), c.bonusDays } }));
        else
            EXPECT_TRUE(card.bonusText.isEmpty());
        // A plan shorter than a day has no per-day price at all.
        EXPECT_EQ(card.perDayPrice.has_value(), c.days > 0);
    }
}

TEST(PlanCard, DiscountRateRoundsHalvesAwayFromZero)
{
    struct Case
    {
        qint64 rmb;
        std::optional<qint64> list;
        qint64 rate;
        const char *text;
    };
    // The rate is the percentage saved, and the text is what remains in tenths: 3000 of 4000 saves
    // 25, leaving 75 / 10 = 7.5. A missing or zero list price gives rate 0.
    const Case cases[] = {
        { 3000, 4000, 25, "7.5" }, { 19900, 20000, 1, "9.9" }, // 0.5 % rounds up
        { 19910, 20000, 0, "10" }, // 0.45 % rounds down
        { 3000, std::nullopt, 0, "10" }, { 3000, 0, 0, "10" },
        { 5000, 4000, -25, "12.5" }, // dearer than its list price
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rmb);
        Plan plan = planOf(43200, 43200, c.rmb, c.list);
        plan.showDiscountRate = true;
        const PlanCard card = PlanCard::of(plan);
        EXPECT_EQ(card.discountRate, c.rate);
        EXPECT_EQ(card.discountText, QLatin1String(c.text));
        // Card 0 wants at least 1 %; card 2 shows the label whatever the rate.
        EXPECT_EQ(card.showsDiscountLabel(plan, 0), c.rate >= 1);
        EXPECT_TRUE(card.showsDiscountLabel(plan, 2));
        // The card is not rebuilt here, yet the label goes away: the flag is read from the plan
        // passed in, not from the card.
        plan.showDiscountRate = false;
        EXPECT_FALSE(card.showsDiscountLabel(plan, 2));
    }
    const PlanCard listed = PlanCard::of(planOf(43200, 43200, 3000, 4000));
    EXPECT_EQ(listed.listPriceText, planOf(43200, 43200, 3000, 4000).formattedListPrice());
    // Without a list price the card's text is empty, although the plan's own formattedListPrice
    // falls back to the selling price.
    EXPECT_TRUE(PlanCard::of(planOf(43200, 43200, 3000)).listPriceText.isEmpty());
}

TEST(PlanCard, TrafficDevicesAndBadges)
{
    Plan plan = planOf(43200, 43200, 3000);
    // Only -1 reads as unlimited; 0 is a real amount and is formatted as bytes.
    plan.flow = -1;
    EXPECT_EQ(PlanCard::of(plan).dataText, tr("plan_data", { { QStringLiteral("data"), tr("unlimited") } }));
    plan.flow = 0;
    EXPECT_EQ(PlanCard::of(plan).dataText, tr("plan_data", { { QStringLiteral("data"), formatBytes(0) } }));
    // Singular wording is for exactly one device, so 0 takes the plural key.
    for (const qint64 link : { 0, 1, 2 }) {
        plan.link = link;
        EXPECT_EQ(PlanCard::of(plan).devicesText,
            tr(link == 1 ? "plan_device" : "plan_device_plural", { { QStringLiteral("count"), link } }));
    }
    // When both flags are set, recommended wins over popular; with neither there is no badge.
    plan.popular = true;
    EXPECT_TRUE(PlanCard::of(plan).showBadge);
    EXPECT_EQ(PlanCard::of(plan).badgeKey, QStringLiteral("plan_special"));
    plan.recommended = true;
    EXPECT_EQ(PlanCard::of(plan).badgeKey, QStringLiteral("plan_recommended"));
    plan.popular = false;
    plan.recommended = false;
    EXPECT_FALSE(PlanCard::of(plan).showBadge);
    // The unit price shows only when the plan asks for it.
    EXPECT_TRUE(PlanCard::of(plan).unitPriceText.isEmpty());
    plan.showUnitPrice = true;
    // ¥30 over 30 days is 1.0 a day. The price is only searched for, since the text may have words
    // around it.
    EXPECT_TRUE(PlanCard::of(plan).unitPriceText.contains(formatPlanPrice(plan, 1.0)));
}
