#include "shell/page/tour_presenter.h"

#include "content/ad_service.h"
#include "content/tour_service.h"
#include "core/first_of.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/page/tour_overlay_state.h"
#include "shell/page/tour_steps.h"
#include "shell/routes/open_route.h"

#include <QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

namespace {
// Pages whose ask waits for the first load of the tours: one ask each, as
// pages ask again on every change of what they show.
QSet<QString> &pagesWaitingForTours()
{
    static QSet<QString> pages;
    return pages;
}
} // namespace

QCoro::Task<> showPageTourTask(QString page)
{
    bool claimed = false;
    try {
        if (!TourService::toursLoaded().isDone()) {
            if (pagesWaitingForTours().contains(page))
                co_return;
            pagesWaitingForTours().insert(page);
            const auto stopWaiting = qScopeGuard([page] { pagesWaitingForTours().remove(page); });
            co_await TourService::toursLoaded();
        }
        // Pages ask while they are being built: look at the screen once the
        // navigation that builds them has ended. The waits end with the root
        // router, so none is left hanging once the window's root is gone.
        QPointer<Router> root = rootRouteContext();
        const bool hadRoot = root;
        if (hadRoot)
            co_await pauseUnlessGone(root, tourShownCheckDelay);
        else
            co_await QCoro::sleepFor(tourShownCheckDelay);
        // Never over a notice or dialog: the tour waits until they are closed
        // (and its page is still the one on screen, checked below).
        while (root && root->isMounted() && root->rootNavigator()
            && !root->rootNavigator()->dialogs().isEmpty() && root->namedLocation(page) == root->location()) {
            co_await pauseUnlessGone(root, tourDialogPoll);
        }
        // Its page went with the root.
        if (hadRoot && !root)
            co_return;
        if (TourService::tourShowing() || openAdPopupCount() > 0)
            co_return;
        if (Router *current = rootRouteContext()) {
            if (!current->isMounted() || current->namedLocation(page) != current->location())
                co_return;
        }
        if (!DialogHost::router()) {
            co_return;
        }
        TourService::setTourShowing(true);
        claimed = true;
        const MergedTour merged = TourService::mergePageTours(page);
        const QStringList medias = merged.data.value(QStringLiteral("medias")).toStringList();
        if (medias.isEmpty()) {
            TourService::setTourShowing(false);
            co_return;
        }
        const QVariantList configs = merged.data.value(QStringLiteral("configs")).toList();
        const QVariantList configIndexList = merged.data.value(QStringLiteral("configIndexList")).toList();
        const QString nextLabel = merged.data.value(QStringLiteral("field_next_step_label")).toString();
        QString nextPage = merged.data.value(QStringLiteral("field_next_step_page")).toString();
        if (nextPage == page || !TourService::hasTourForPage(nextPage))
            nextPage.clear();
        const QVariantMap first = configs.isEmpty() ? QVariantMap() : configs.first().toMap();
        const QColor shade = tourColor(first.value(QStringLiteral("backgroundColor")));
        const qreal opacity = tourOpacity(first.value(QStringLiteral("backgroundOpacity")));

        auto *overlay = new TourOverlayState(
            buildTourTargets(medias, configs, configIndexList), shade, opacity, nextPage, nextLabel);
        QPointer<TourOverlayState> watched(overlay);
        // Whether the overlay really came up decides "showing" from here on.
        QTimer::singleShot(tourShownCheckDelay, [watched] {
            if (watched && watched->outcome().isEmpty())
                TourService::setTourShowing(RouterEntry::forState(watched) != nullptr);
        });
        QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("TourOverlay"), overlay);
        const QVariant answer = co_await std::move(shown);
        // Finished, skipped or closed with "Go Back": seen either way.
        TourService::markTourSeen(merged);
        TourService::setTourShowing(false);
        if (answer.toString() == QLatin1String("finish") && !nextPage.isEmpty()) {
            OpenRouteOptions options;
            options.go = true;
            openRoute(nextPage, rootRouteContext(), options);
        }
    } catch (...) {
        if (claimed)
            TourService::setTourShowing(false);
    }
}
