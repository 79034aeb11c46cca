// The store checkout's analytics on their own, against the memory sink.
#include "store/pages/store_checkout_analytics.h"

#include "core/analytics_service.h"
#include "platform/analytics_memory_sink.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// The id is 7 and the pid is 101, so the test can tell which one becomes item_id. The price is in
// hundredths: 1990 is reported as 19.9.
Plan plan()
{
    return Plan::fromJson(QJsonDocument::fromJson(
        R"({"id": 7, "pid": "101", "type": "regular", "name": "Monthly", "link": 2, "price": {"rmb": 1990}})")
                              .object());
}
} // namespace

TEST(StoreCheckoutAnalytics, BeginCheckoutNamesThePlanAndTheCoupons)
{
    // The service takes over the sink, so the raw pointer may be read only while analytics is
    // alive.
    auto *sink = new AnalyticsMemorySink;
    AnalyticsService analytics { std::unique_ptr<AnalyticsSink>(sink) };
    const StoreCheckoutAnalytics report(&analytics);

    report.methodPicked();
    // The plan has link 2 while 3 is passed in: item_category2 keeps link-2 and item_variant
    // becomes link-3. The value 29.85 is reported as given, while the item's price stays at 19.9.
    report.checkoutBegun(plan(), 3, {}, 29.85);
    report.checkoutBegun(plan(), 2, { "A", "B" }, 19.9);

    ASSERT_GE(sink->events.size(), 3);
    EXPECT_EQ(sink->events.at(0).name, QStringLiteral("payment_selected"));
    QList<QVariantMap> begun;
    for (const AnalyticsMemorySink::Event &event : sink->events)
        if (event.name == QLatin1String("begin_checkout"))
            begun << event.parameters;
    ASSERT_EQ(begun.size(), 2);
    EXPECT_DOUBLE_EQ(begun.at(0).value("value").toDouble(), 29.85);
    EXPECT_EQ(begun.at(0).value("currency"), QStringLiteral("CNY"));
    // Without coupons the key is left out, not sent empty; two coupons are joined with a comma.
    EXPECT_FALSE(begun.at(0).contains("coupon"));
    EXPECT_EQ(begun.at(1).value("coupon"), QStringLiteral("A,B"));

    const QVariantMap item = begun.at(0).value("items").toList().value(0).toMap();
    EXPECT_EQ(item.value("item_id"), QStringLiteral("101"));
    EXPECT_EQ(item.value("item_category"), QStringLiteral("regular"));
    EXPECT_EQ(item.value("item_category2"), QStringLiteral("link-2"));
    EXPECT_EQ(item.value("item_variant"), QStringLiteral("link-3"));
    EXPECT_EQ(item.value("item_name"), plan().displayName());
    EXPECT_DOUBLE_EQ(item.value("price").toDouble(), 19.9);
    EXPECT_EQ(item.value("quantity").toInt(), 1);
}

TEST(StoreCheckoutAnalytics, WithoutAServiceNothingIsReported)
{
    // With no service the calls must simply return. item() is static, so it still builds its map.
    const StoreCheckoutAnalytics report(nullptr);
    report.methodPicked();
    report.checkoutBegun(plan(), 1, { "A" }, 1);
    EXPECT_EQ(StoreCheckoutAnalytics::item(plan(), 1).value("item_variant"), QStringLiteral("link-1"));
}
