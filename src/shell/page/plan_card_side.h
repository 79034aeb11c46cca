#pragma once

// Which side a plan card shows after its numbers changed: the traffic side
// once time is left but the traffic is used up, the time side once the time
// is over but traffic is left; otherwise the side the user last chose.
inline bool planCardShowsTraffic(bool shownNow, bool timeOver, bool trafficUsedUp)
{
    if (!timeOver && trafficUsedUp)
        return true;
    if (timeOver && !trafficUsedUp)
        return false;
    return shownNow;
}
