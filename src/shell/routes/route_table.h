#pragma once

#include "platform/router_route.h"
#include "shell/routes/route_args.h"

#include <QHash>
#include <QStringList>

#include <functional>

struct RouteEnv;

// Makes the page of one route name from its parsed arguments.
using RoutePageMaker = std::function<RoutePage(
    const RouteEnv &env, Router &router, const RouteState &state, const RouteArgs &args)>;

// What the route table needs from the running app; tests hand in their own.
struct RouteEnv
{
    std::function<bool()> startupCompleted; // default: the router-ready guard
    std::function<bool()> isSignedIn; // default: nobody signed in
    std::function<QString(const QString &key)> translate; // default: the key itself
    // The pages live above the route table, so the app hands them in. A name
    // without a maker shows the not-found page.
    QHash<QString, RoutePageMaker> pages;
    std::function<RoutePage(const RouteEnv &env, Router &router)> notFound;
    // The page around the shell's pages; default: the bare stack view.
    std::function<RoutePage(Router &router)> shell;
};

// The text of key through the environment's translator.
QString routeText(const RouteEnv &env, const QString &key);

// The 35 child routes of "/", in route order.
const QStringList &pageRouteNames();

// The route tree: "/init", then the shell route holding "/home" and "/"
// with one child per page route name.
QList<RouterRoute> appRoutes(const RouteEnv &env = {});

struct MakeRouteOptions
{
    QString pathPrefix;
    QList<RouterRoute> children;
    std::optional<QString> path;
    bool unnamed = false;
};
RouterRoute makeRoute(const QString &name, const RouteEnv &env, const MakeRouteOptions &options = {});
RouteRedirect routeRedirectFor(const QString &name, const RouteEnv &env);

std::optional<QString> initGuardRedirect(const RouteEnv &env, Router &router, const RouteState &state);
std::optional<QString> initDoneRedirect(const RouteEnv &env, Router &router, const RouteState &state);
std::optional<QString> signedInRedirect(const RouteEnv &env, Router &router, const RouteState &state);

// The page of a route by the name it was made with; the not-found page for
// unknown names and for any failure while the page is made. Without a
// not-found maker that page is an empty view.
RoutePage buildRoutePage(const QString &name, const RouteEnv &env, Router &router, const RouteState &state);
RoutePage notFoundPage(const RouteEnv &env, Router &router);
RoutePage shellPage(const RouteEnv &env, Router &router);
