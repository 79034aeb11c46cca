/*
 * Maps one coupon's server JSON to a Coupon, key by key, with a shared reader for the two amounts.
 */
#include "store/coupon.h"

#include "core/helpers.h"

namespace {
// Goes through text, so an amount may arrive as a JSON number or a string: "12.5" gives 12.5,
// while null or a missing key gives 0.
double amountOf(const QJsonValue &value)
{
    const QString text = value.isUndefined() || value.isNull() ? QStringLiteral("0") : jsonText(value);
    return realOfText(text).value_or(0);
}
} // namespace

Coupon Coupon::fromJson(const QJsonObject &map)
{
    Coupon coupon;
    coupon.code = jsonText(map.value(QStringLiteral("code")));
    coupon.discountType = jsonText(map.value(QStringLiteral("discount_type")));
    coupon.currency = optionalJsonText(map.value(QStringLiteral("currency")));
    coupon.desc = jsonIfObjectText(map.value(QStringLiteral("desc")));
    coupon.discountAmount = amountOf(map.value(QStringLiteral("discount_amount")));
    coupon.minimumOrderAmount = amountOf(map.value(QStringLiteral("minimum_order_amount")));
    coupon.endTime = parseServerTime(map.value(QStringLiteral("end_time")));
    // A coupon counts as used once this time parses, since isUsed() looks at nothing else.
    coupon.usedTime = parseServerTime(map.value(QStringLiteral("used_time")));
    return coupon;
}
