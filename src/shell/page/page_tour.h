#pragma once

#include <QString>

#include <functional>

// Pages ask for their guided tour by name; the tours themselves are set up by
// the composition root. Without a handler the call does nothing.
using PageTourHandler = std::function<void(const QString &page)>;

void setPageTourHandler(PageTourHandler handler);
void showPageTour(const QString &page);
