#pragma once

#include "platform/router_observer.h"

#include <QString>

#include <functional>

// Reports a screen view each time a page (not a dialog, not the shell)
// comes to the top of its navigator. The analytics service hands it the
// function that logs the view.
class RouterScreenViewObserver : public RouterObserver
{
public:
    using Report = std::function<void(const QString &screenName)>;
    explicit RouterScreenViewObserver(Report report)
        : m_report(std::move(report))
    { }

    void didPush(RouterEntry *route, RouterEntry *previous) override;
    void didPop(RouterEntry *route, RouterEntry *previous) override;
    void didRemove(RouterEntry *route, RouterEntry *previous) override;
    void didReplace(RouterEntry *newRoute, RouterEntry *oldRoute) override;

private:
    void report(RouterEntry *route);
    Report m_report;
};
