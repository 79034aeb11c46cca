#pragma once

#include "store/plan.h"

#include <QString>

// What a plan card shows, worked out once per plan. Days truncate; the
// discount rate is a whole percent, halves away from zero.
struct PlanCard
{
    qint64 days = 0;
    // None for a plan shorter than one whole day: it has no per-day line.
    std::optional<QString> perDayPrice;
    qint64 discountRate = 0;
    QString discountText;
    bool showBadge = false;
    QString badgeKey;

    QString dataText;
    QString devicesText;
    QString durationText;
    // Only while the plan has bonus time.
    std::optional<qint64> struckDays;
    QString bonusText;
    QString priceText;
    QString listPriceText; // "" without a discount
    QString unitPriceText; // "" unless the plan shows its unit price
    QString discountLabel;

    static PlanCard of(const Plan &plan);
    // Cards 0 and 2 differ in when the discount label shows.
    bool showsDiscountLabel(const Plan &plan, int style) const;

    static qint64 wholeDays(qint64 minutes) { return minutes / 1440; }
    static qint64 discountRateOf(const Plan &plan);
};

// "plan_device" for one device, else "plan_device_plural".
QString planDevicesText(qint64 link);
// "plan_data": the translated "unlimited" below 0, else the size.
QString planDataText(qint64 flow);
