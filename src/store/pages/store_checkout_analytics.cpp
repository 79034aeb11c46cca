/*
 * Turns a plan and a device count into analytics events. checkoutBegun wraps the result of item()
 * in a one-entry list, while methodPicked logs a bare event name.
 */
#include "store/pages/store_checkout_analytics.h"

#include "core/analytics_service.h"

StoreCheckoutAnalytics::StoreCheckoutAnalytics(AnalyticsService *analytics)
    : m_analytics(analytics)
{ }

void StoreCheckoutAnalytics::methodPicked() const
{
    if (m_analytics)
        m_analytics->logEvent(QStringLiteral("payment_selected"));
}

QVariantMap StoreCheckoutAnalytics::item(const Plan &plan, int deviceCount)
{
    // The plan's own count and the chosen count stay apart: a plan with link 2 bought for 5
    // devices gives item_category2 "link-2" and item_variant "link-5".
    return { { QStringLiteral("currency"), QStringLiteral("CNY") },
        { QStringLiteral("item_category"), plan.type.value_or(QString()) },
        { QStringLiteral("item_category2"), QStringLiteral("link-%1").arg(plan.link) },
        { QStringLiteral("item_id"), plan.pid.value_or(QString()) },
        { QStringLiteral("item_name"), plan.displayName() },
        { QStringLiteral("item_variant"), QStringLiteral("link-%1").arg(deviceCount) },
        { QStringLiteral("price"), plan.price() }, { QStringLiteral("quantity"), 1 } };
}

void StoreCheckoutAnalytics::checkoutBegun(
    const Plan &plan, int deviceCount, const QStringList &codes, double plainTotal) const
{
    if (!m_analytics)
        return;
    // No codes means no coupon at all, not an empty text; the codes A and B become "A,B".
    const std::optional<QString> coupon
        = codes.isEmpty() ? std::nullopt : std::optional<QString>(codes.join(QLatin1Char(',')));
    m_analytics->logBeginCheckout(coupon, { item(plan, deviceCount) }, plainTotal);
}
