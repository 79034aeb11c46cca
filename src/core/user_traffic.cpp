/*
 * Judges by the formatted text, so the answer follows however remainingTrafficText words zero.
 */
#include "core/user_traffic.h"

bool trafficUsedUp(const std::optional<User> &record)
{
    return remainingTrafficText(record) == QLatin1String("0 B");
}
