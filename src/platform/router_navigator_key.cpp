#include "platform/router_navigator_key.h"

#include "platform/router.h"

void NavigatorKey::bind(Router *router, RouterNavigator *navigator)
{
    m_router = router;
    m_navigator = navigator;
}

void NavigatorKey::unbind(const Router *router)
{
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
