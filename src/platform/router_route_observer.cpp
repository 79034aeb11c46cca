/*
 * Keeps a list of subscribers for each route and turns stack changes into calls on them. A push
 * tells the route below that it is covered. A pop tells the leaving route, forgets its
 * subscriptions and then tells the route below that it shows again. Routes serve only as hash keys
 * here and are not dereferenced.
 */
#include "platform/router_route_observer.h"

#include "platform/router_route_aware.h"

void RouterRouteObserver::subscribe(RouterRouteAware *subscriber, RouterEntry *route)
{
    if (!subscriber || !route)
        return;
    auto &list = m_subscribers[route];
    // Subscribing twice to one route neither adds a second entry nor repeats didPush().
    if (list.contains(subscriber))
        return;
    list << subscriber;
    subscriber->didPush();
}

void RouterRouteObserver::unsubscribe(RouterRouteAware *subscriber)
{
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        it->removeAll(subscriber);
        it = it->isEmpty() ? m_subscribers.erase(it) : std::next(it);
    }
}

int RouterRouteObserver::subscriberCount() const
{
    int count = 0;
    for (const auto &list : m_subscribers)
        count += int(list.size());
    return count;
}

QList<RouterRouteAware *> RouterRouteObserver::subscribersOf(RouterEntry *route) const
{
    // A copy: subscribers may unsubscribe while being told.
    return m_subscribers.value(route);
}

void RouterRouteObserver::didPush(RouterEntry *route, RouterEntry *previous)
{
    // With no previous route the list is empty, since subscribe() refuses a null route.
    for (RouterRouteAware *subscriber : subscribersOf(previous))
        subscriber->didPushNext();
}

void RouterRouteObserver::didPop(RouterEntry *route, RouterEntry *previous)
{
    for (RouterRouteAware *subscriber : subscribersOf(route))
        subscriber->didPop();
    m_subscribers.remove(route);
    for (RouterRouteAware *subscriber : subscribersOf(previous))
        subscriber->didPopNext();
}

void RouterRouteObserver::didRemove(RouterEntry *route, RouterEntry *previous)
{
    didPop(route, previous);
}

// The new route gets no call here; its subscribers hear didPush() when they subscribe.
void RouterRouteObserver::didReplace(RouterEntry *newRoute, RouterEntry *oldRoute)
{
    for (RouterRouteAware *subscriber : subscribersOf(oldRoute))
        subscriber->didPop();
    m_subscribers.remove(oldRoute);
}

RouterRouteObserver &rootRouteObserver()
{
    static RouterRouteObserver observer;
    return observer;
}

RouterRouteObserver &shellRouteObserver()
{
    static RouterRouteObserver observer;
    return observer;
}
