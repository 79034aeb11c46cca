#pragma once

#include "core/user.h"

#include <optional>

// Whether that record has no traffic left (its remaining traffic is "0 B").
bool trafficUsedUp(const std::optional<User> &record);
