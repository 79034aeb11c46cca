/*
 * Seeds one text ad per placement, then listens for rows inserted into the ad overlay and notes
 * the placement of each new entry. Each noted entry is removed again through the event loop. The
 * destructor stops listening first, then puts the popup timing back to its defaults and clears the
 * overlay and the ads.
 */
#include "tests/support/seen_ad_placements.h"

#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "content/pages/ad_popups.h"
#include "core/app_values.h"

#include <QJsonObject>
#include <QPointer>

SeenAdPlacements::SeenAdPlacements(QStringList &into, const QStringList &placements)
    : m_into(into)
{
    for (const QString &placement : placements) {
        const QJsonObject item { { "title", "T" }, { "field_type", "text" }, { "field_region", placement },
            { "field_target", "anonymous|guest|new|free|free_purchased|vip|svip" },
            { "body", "<p>Body</p>" } };
        // An item that normalises to null is skipped, so its placement gets no ad from here.
        if (AdItemPtr ad = AdService::normaliseAdItem(item))
            AdService::adsByLanguage()[AppValues::currentLanguage()][placement].append(ad);
    }
    // The service's own picture ads, loaded by any configuration apply the
    // test runs, show as soon as their picture is in from the fake: the
    // looks at the image cache come quickly one after another.
    adPopupTiming().cachePause = std::chrono::milliseconds(50);
    AdOverlay &overlay = AdOverlay::instance();
    m_inserted = QObject::connect(&overlay, &QAbstractItemModel::rowsInserted, &overlay,
        [this](const QModelIndex &, int first, int last) {
            const QList<AdOverlayEntry *> entries = AdOverlay::instance().entries();
            for (int row = first; row <= last && row < entries.size(); ++row) {
                AdOverlayEntry *entry = entries.at(row);
                m_into << entry->pick().placement;
                // The entry may be gone before the queued call runs; the handle is then null and
                // nothing is removed.
                QPointer<AdOverlayEntry> handle(entry);
                // Queued because the model is still announcing the insertion; removing the row now
                // would change it under its other listeners.
                QMetaObject::invokeMethod(
                    &AdOverlay::instance(),
                    [handle] {
                        if (handle)
                            handle->remove();
                    },
                    Qt::QueuedConnection);
            }
        });
}

SeenAdPlacements::~SeenAdPlacements()
{
    QObject::disconnect(m_inserted);
    adPopupTiming() = {};
    AdOverlay::instance().clearForTests();
    AdService::resetForTests();
}
