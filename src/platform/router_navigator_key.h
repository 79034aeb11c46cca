#pragma once

#include <QPointer>

#include <QCoroTask>

#include <chrono>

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

// Checks up to `checks` times, `pause` apart, for a mounted root view;
// whether one came.
QCoro::Task<bool> waitForRootMounted(int checks, std::chrono::milliseconds pause);
