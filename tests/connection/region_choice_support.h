#pragma once

#include "connection/region_choice.h"

#include <chrono>
#include <optional>

// Waits short enough for tests and a signed-in "vip" user without roles:
// what every region-choice test starts from.
inline RegionChoiceTiming fastRegionChoiceTiming()
{
    using namespace std::chrono_literals;
    RegionChoiceTiming fast;
    fast.pickInterval = 40ms;
    fast.applyingPoll = 10ms;
    fast.bucketHold = 10ms;
    fast.settleStep = 10ms;
    return fast;
}

inline NodeUserView vipUserView()
{
    NodeUserView user;
    user.userType = [] { return std::optional<QString>("vip"); };
    user.hasRole = [](const QString &) { return false; };
    return user;
}
