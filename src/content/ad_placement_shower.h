#pragma once

#include <QString>

// Shows a placement's next ad over every page, not waiting for it. The pages
// and the shared UI ask through this; the ad popups sit above them.
class AdPlacementShower
{
public:
    virtual ~AdPlacementShower() = default;
    virtual void showAd(const QString &placement) = 0;
};
