/*
 * Works out the device range, price and checkout text of a plan, with own() as the common base.
 */
#include "store/device_count.h"

#include "api/config_consts.h"
#include "core/helpers.h"

#include <algorithm>

namespace DeviceCount {
namespace {
constexpr qint64 kBound = 1'000'000;
} // namespace

// Never below 1, which also keeps the division in total() away from zero.
int own(const Plan &plan)
{
    return plan.link > 0 ? int(std::min<qint64>(plan.link, kBound)) : 1;
}

int maxExtraSetting()
{
    const std::optional<qint64> value
        = integerOfText(configValue(QStringLiteral("max_extra_devices")).trimmed());
    return int(std::clamp<qint64>(value.value_or(kDefaultMaxExtra), -kBound, kBound));
}

int clamp(qint64 wanted, int own, int maxExtra)
{
    // Summed in 64 bits. With own 3 and an allowance of -2 the upper end is 1, and the outer max
    // still returns 3.
    const qint64 high = qint64(own) + maxExtra;
    return int(std::max<qint64>(own, std::min<qint64>(wanted, high)));
}

bool canRemove(const Plan &plan, int devices)
{
    return own(plan) < devices;
}

bool canAdd(const Plan &plan, int devices, int maxExtra)
{
    return devices < own(plan) + maxExtra;
}

double total(const Plan &plan, int devices)
{
    // A price of 30 for 3 own devices makes 50 for 5.
    return plan.price() * double(devices) / double(own(plan));
}

QString extraText(const Plan &plan, int devices)
{
    const int base = own(plan);
    return base < devices ? QString::number(devices - base) : QStringLiteral("0");
}
} // namespace DeviceCount
