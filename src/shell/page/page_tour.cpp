#include "shell/page/page_tour.h"

namespace {
PageTourHandler &handlerSlot()
{
    static PageTourHandler handler;
    return handler;
}
} // namespace

void setPageTourHandler(PageTourHandler handler)
{
    handlerSlot() = std::move(handler);
}

void showPageTour(const QString &page)
{
    if (const PageTourHandler &handler = handlerSlot())
        handler(page);
}
