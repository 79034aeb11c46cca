/*
 * Hands a page's tour coroutine to spawnGuarded, so callers await nothing.
 */
#include "shell/page/page_tour.h"

#include "platform/guarded_zone.h"
#include "shell/page/tour_presenter.h"

void showPageTour(const QString &page)
{
    spawnGuarded(showPageTourTask(page));
}
