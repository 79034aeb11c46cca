/*
 * Turns a Plan into the ready-made texts and numbers of its card. PlanCard::of does the work in
 * one pass: it takes day counts and the discount rate from the plan, formats prices through the
 * plan functions and fills them into translated templates. Later steps use fields set earlier, so
 * the order matters. The texts are in the language current at that moment and do not follow a
 * later change.
 */
#include "store/plan_card.h"

#include "core/helpers.h"
#include "core/locale_model.h"

#include <cmath>

QString planDevicesText(qint64 link)
{
    return translated(link == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
        { { QStringLiteral("count"), link } });
}

QString planDataText(qint64 flow)
{
    const QString data = flow < 0 ? translated(QStringLiteral("unlimited")) : formatBytes(double(flow));
    return translated(QStringLiteral("plan_data"), { { QStringLiteral("data"), data } });
}

qint64 PlanCard::discountRateOf(const Plan &plan)
{
    const std::optional<double> list = plan.listPrice();
    // A list price of 0 would divide by zero below. Otherwise a list price of 29.9 and a price of
    // 19.9 give 33.4, so 33; a price above the list price gives a negative rate.
    if (!list || *list == 0)
        return 0;
    // std::round takes halves away from zero.
    const double rate = std::round((*list - plan.price()) * 100.0 / *list);
    return truncatedInteger(rate).value_or(0);
}

PlanCard PlanCard::of(const Plan &plan)
{
    PlanCard card;
    card.days = wholeDays(plan.time);
    // The check also keeps the division away from zero days.
    if (card.days > 0)
        card.perDayPrice = formatPlanPrice(plan, plan.price() / double(card.days));
    card.discountRate = discountRateOf(plan);
    card.discountText = formatDiscountTenths(double(card.discountRate));
    card.showBadge = plan.popular || plan.recommended;
    // The key is set even when no badge shows; "recommended" wins when both flags are set.
    card.badgeKey = plan.recommended ? QStringLiteral("plan_recommended") : QStringLiteral("plan_special");

    card.dataText = planDataText(plan.flow);
    card.devicesText = planDevicesText(plan.link);
    card.durationText = translated(QStringLiteral("days_display"),
        { { QStringLiteral("days"), card.days },
            { QStringLiteral("day_unit"), translated(QStringLiteral("day_unit")) } });
    // With a time of 44640 and a displayed time of 43200, the duration reads 31 days, the struck
    // count is 30 and the bonus is 1.
    if (plan.bonusTime > 0) {
        card.struckDays = wholeDays(plan.timeDisplay);
        card.bonusText = translated(QStringLiteral("plan_time_bonus"),
            { { QStringLiteral("days"), *card.struckDays },
                { QStringLiteral("days_bonus"), wholeDays(plan.bonusTime) } });
    }
    card.priceText = formatPlanPrice(plan);
    if (plan.hasDiscount())
        card.listPriceText = plan.formattedListPrice();
    if (plan.showUnitPrice && card.perDayPrice) {
        const QString unit = LocaleModel::instance().translateFirst(
            { QStringLiteral("plan_day_unit"), QStringLiteral("day_unit") });
        card.unitPriceText = translated(QStringLiteral("plan_unit_price"),
            { { QStringLiteral("plan_unit_price"), *card.perDayPrice },
                { QStringLiteral("plan_unit"), unit } });
    }
    card.discountLabel = translated(QStringLiteral("plan_discount_rate"),
        { { QStringLiteral("percentage_off"), card.discountRate },
            { QStringLiteral("remaining_price"), card.discountText } });
    return card;
}

bool PlanCard::showsDiscountLabel(const Plan &plan, int style) const
{
    if (!plan.showDiscountRate)
        return false;
    // Style 2 shows the label even at a rate of 0; other styles need at least one whole percent,
    // which also hides negative rates.
    return style == 2 || discountRate >= 1;
}
