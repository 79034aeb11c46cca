#include "content/pages/ad_popups.h"

#include "api/config_consts.h"
#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "core/helpers.h"
#include "platform/router_navigator_key.h"
#include "shell/controls/network_image_cache.h"

#include <QCoroTimer>
#include <QUrl>

#include <algorithm>

namespace {

bool inImageCache(const QString &address)
{
    return NetworkImageCache::instance().isCached(QUrl(address));
}

bool rootMounted()
{
    return rootNavigatorKey().currentNavigator() != nullptr;
}

int cacheAttempts()
{
    const std::optional<qint64> n
        = integerOfText(ConfigConsts::value(QStringLiteral("ads_cache_attempts")).toString());
    if (!n)
        return 4;
    return int(std::clamp<qint64>(*n, 1, 1000));
}

} // namespace

AdPopupTiming &adPopupTiming()
{
    static AdPopupTiming timing;
    return timing;
}

QCoro::Task<> showAdForPlacement(QString placement)
{
    if (!rootMounted())
        co_return;
    const std::optional<AdPick> pick = AdService::pickAd(placement);
    if (!pick)
        co_return;
    const AdItemPtr item = pick->item;
    // No address can ever reach the cache: the ad is a text ad for good.
    if (item->isImage() && item->mediaAddress().isEmpty())
        item->type = QStringLiteral("text");
    if (item->isImage()) {
        const QString address = item->mediaAddress();
        const int tries = cacheAttempts();
        bool found = false;
        for (int i = 0; i < tries; ++i) {
            if (inImageCache(address)) {
                found = true;
                break;
            }
            if (i + 1 < tries)
                co_await QCoro::sleepFor(adPopupTiming().cachePause);
        }
        // The pick's download started with the pick; a later show finds it.
        // A picture whose download failed never comes: the rotation moves past
        // its ad, or that one broken picture would hold the placement for good.
        if (!found) {
            if (NetworkImageCache::instance().lastFetchFailed(QUrl(address))) {
                AdService::claimAdSlot(placement);
                AdService::releaseAdSlot(placement);
            }
            co_return;
        }
        if (!rootMounted())
            co_return;
        AdOverlay::instance().insert(new AdOverlayEntry(*pick));
        co_return;
    }
    if (item->type == QLatin1String("text")) {
        if (rootMounted())
            AdOverlay::instance().insert(new AdOverlayEntry(*pick));
        co_return;
    }
    AdService::claimAdSlot(placement);
    AdService::releaseAdSlot(placement);
}
