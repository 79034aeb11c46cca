// The device count rules both store pages share.
#include "store/device_count.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// The plan goes through Plan::fromJson, so a price of 1990 cents under "rmb" comes out as 19.9.
// The link count is set afterwards on the finished plan.
Plan planWith(qint64 link, qint64 cents)
{
    Plan plan = Plan::fromJson(QJsonDocument::fromJson(
        QByteArray(R"({"id": 1, "price": {"rmb": )") + QByteArray::number(cents) + "}}")
                                   .object());
    plan.link = link;
    return plan;
}
} // namespace

TEST(DeviceCount, BoundsAndTotal)
{
    struct Case
    {
        qint64 link;
        int devices;
        int maxExtra;
        bool canRemove;
        bool canAdd;
        double total;
    };
    // The plan's own count, at least 1, is the lower bound and the divisor of the total: 3 devices
    // on a plan of 2 cost 19.9 * 3 / 2. The upper bound adds maxExtra, 2 + 20 = 22, and a negative
    // maxExtra adds nothing.
    const Case cases[] = {
        { 2, 2, 20, false, true, 19.9 },
        { 2, 3, 20, true, true, 19.9 * 3 / 2 },
        { 2, 22, 20, true, false, 19.9 * 11 },
        { 0, 1, 20, false, true, 19.9 }, // no devices of its own reads as one
        { 0, 2, 1, true, false, 19.9 * 2 },
        { 3, 3, 0, false, false, 19.9 },
        { 3, 3, -2, false, false, 19.9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "link " << c.link << ", devices " << c.devices);
        const Plan plan = planWith(c.link, 1990);
        EXPECT_EQ(DeviceCount::canRemove(plan, c.devices), c.canRemove);
        EXPECT_EQ(DeviceCount::canAdd(plan, c.devices, c.maxExtra), c.canAdd);
        EXPECT_DOUBLE_EQ(DeviceCount::total(plan, c.devices), c.total);
    }
}
