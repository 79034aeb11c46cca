/*
 * Keeps weak links from two process-wide keys to a router and its navigator, and hands them out
 * only while that router is mounted.
 */
#include "platform/router_navigator_key.h"

#include "platform/router.h"

#include <QCoroTimer>

void NavigatorKey::bind(Router *router, RouterNavigator *navigator)
{
    m_router = router;
    m_navigator = navigator;
}

void NavigatorKey::unbind(const Router *router)
{
    // An outgoing router clears only its own binding, so one bound after it stays.
    if (m_router == router) {
        m_router = nullptr;
        m_navigator = nullptr;
    }
}

RouterNavigator *NavigatorKey::currentNavigator() const
{
    return m_router && m_router->isMounted() ? m_navigator.data() : nullptr;
}

Router *NavigatorKey::currentRouter() const
{
    return m_router && m_router->isMounted() ? m_router.data() : nullptr;
}

NavigatorKey &rootNavigatorKey()
{
    static NavigatorKey key;
    return key;
}

NavigatorKey &shellNavigatorKey()
{
    static NavigatorKey key;
    return key;
}

QCoro::Task<bool> waitForRootMounted(int checks, std::chrono::milliseconds pause)
{
    for (int i = 0; i < checks; ++i) {
        if (rootNavigatorKey().currentNavigator())
            co_return true;
        // No pause follows the last check: with checks at 3 there are at most two sleeps.
        if (i + 1 < checks)
            co_await QCoro::sleepFor(pause);
    }
    co_return false;
}
