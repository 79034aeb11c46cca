#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

// Shows the placement's next ad as a popup above every page, or nothing: an
// image ad only once its picture is in the image cache (up to
// "ads_cache_attempts" looks, a pause apart), a text ad at once, any other
// kind moves the rotation past itself.
QCoro::Task<> showAdForPlacement(QString placement);

struct AdPopupTiming
{
    std::chrono::milliseconds cachePause { 1000 };
};
AdPopupTiming &adPopupTiming();
