#pragma once

#include <QPointer>

class Router;
class RouterNavigator;

// Reaches a navigator from outside the view tree. It yields nothing while no
// root view draws the router, so code that would show something skips it.
class NavigatorKey
{
public:
    void bind(Router *router, RouterNavigator *navigator);
    void unbind(const Router *router);
    // The navigator when its router is mounted, else none.
    RouterNavigator *currentNavigator() const;
    Router *currentRouter() const;

private:
    QPointer<Router> m_router;
    QPointer<RouterNavigator> m_navigator;
};

NavigatorKey &rootNavigatorKey();
NavigatorKey &shellNavigatorKey();
