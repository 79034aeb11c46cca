#pragma once

#include "platform/router_observer.h"

#include <QHash>
#include <QList>

class RouterRouteAware;

// Tells subscribed page states when their route is pushed, popped, covered
// and uncovered on the navigator it observes.
class RouterRouteObserver : public RouterObserver
{
public:
    // Subscribing tells the subscriber didPush() at once.
    void subscribe(RouterRouteAware *subscriber, RouterEntry *route);
    // Drops the subscriber from every route (call it from the destructor).
    void unsubscribe(RouterRouteAware *subscriber);
    int subscriberCount() const;

    void didPush(RouterEntry *route, RouterEntry *previous) override;
    void didPop(RouterEntry *route, RouterEntry *previous) override;
    void didRemove(RouterEntry *route, RouterEntry *previous) override;
    void didReplace(RouterEntry *newRoute, RouterEntry *oldRoute) override;

private:
    QList<RouterRouteAware *> subscribersOf(RouterEntry *route) const;
    QHash<RouterEntry *, QList<RouterRouteAware *>> m_subscribers;
};

// The observers of the root navigator and of the shell's navigator.
RouterRouteObserver &rootRouteObserver();
RouterRouteObserver &shellRouteObserver();
