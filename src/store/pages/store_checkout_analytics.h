#pragma once

#include "store/plan.h"

#include <QStringList>
#include <QVariantMap>

class AnalyticsService;

// What the store page reports of a checkout: the method picked and the
// begin-checkout event with the plan as its one item. Without an analytics
// service nothing is reported.
class StoreCheckoutAnalytics final
{
public:
    explicit StoreCheckoutAnalytics(AnalyticsService *analytics);

    void methodPicked() const;
    // plainTotal: the total before any coupon; codes: the checked coupons.
    void checkoutBegun(const Plan &plan, int deviceCount, const QStringList &codes, double plainTotal) const;
    // The event's item for a plan bought for deviceCount devices.
    static QVariantMap item(const Plan &plan, int deviceCount);

private:
    AnalyticsService *m_analytics = nullptr;
};
