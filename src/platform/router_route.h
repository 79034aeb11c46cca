#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class Router;

// What a redirect or a page builder sees of one navigation.
struct RouteState
{
    QString uri; // the whole location, query included
    QString path; // the location's path
    QString matchedLocation; // the part of the path matched by this route
    QString fullPath; // this route's full path pattern
    QString name; // this route's name, empty when unnamed
    QMap<QString, QString> query;
    QVariant extra; // kept in memory with its types
    QString error; // set only for the error page
};

// A page as the factory makes it: the QML view and its C++ state object. The
// router takes ownership of the state (it becomes a child of its entry).
struct RoutePage
{
    QString view; // file name of the view without ".qml", e.g. "InitPage"
    QObject *state = nullptr;
};

using RouteRedirect = std::function<std::optional<QString>(Router &, const RouteState &)>;
using RoutePageBuilder = std::function<RoutePage(Router &, const RouteState &)>;

// One node of the route tree. A shell route has no path of its own; its
// children are shown inside it, on the router's shell navigator.
struct RouterRoute
{
    QString path;
    QString name;
    bool isShell = false;
    RouteRedirect redirect;
    RoutePageBuilder builder;
    QList<RouterRoute> children;

    static RouterRoute shell(RoutePageBuilder builder, QList<RouterRoute> children)
    {
        RouterRoute route;
        route.isShell = true;
        route.builder = std::move(builder);
        route.children = std::move(children);
        return route;
    }
};
