/*
 * Passes a page's screen name to the stored function after a push, a page pop or a replacement.
 * The filter sits in report(), so callers may hand it null, a dialog or the shell, and nothing is
 * logged.
 */
#include "platform/router_screen_view_observer.h"

#include "platform/router_entry.h"

void RouterScreenViewObserver::report(RouterEntry *route)
{
    if (!route || route->kind() != RouterEntry::Kind::Page || !m_report)
        return;
    m_report(route->screenName());
}

void RouterScreenViewObserver::didPush(RouterEntry *route, RouterEntry *previous)
{
    report(route);
}

void RouterScreenViewObserver::didPop(RouterEntry *route, RouterEntry *previous)
{
    // Closing a dialog shows nothing new.
    if (route && route->kind() == RouterEntry::Kind::Page)
        report(previous);
}

void RouterScreenViewObserver::didRemove(RouterEntry *route, RouterEntry *previous) { }

void RouterScreenViewObserver::didReplace(RouterEntry *newRoute, RouterEntry *oldRoute)
{
    report(newRoute);
}
