#pragma once

#include <QString>

// Pages ask for their guided tour by name once they are built; the tour shows
// when one is due and the page is still on screen.
void showPageTour(const QString &page);
