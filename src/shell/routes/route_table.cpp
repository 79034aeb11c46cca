/*
 * Builds the route tree and gives each route its redirect and its page builder. appRoutes calls
 * makeRoute for init, home and the page names, and the lambdas made there carry the environment
 * with them. When a builder runs, buildRoutePage parses the router state into typed arguments and
 * passes them to the maker registered under the route's name. The redirects answer with a location
 * to go to, or none to stay.
 */
#include "shell/routes/route_table.h"

#include "platform/router.h"
#include "platform/router_ready.h"
#include "platform/router_shell_state.h"
#include "shell/routes/route_args.h"

#include <exception>

namespace {

bool startupCompleted(const RouteEnv &env)
{
    return env.startupCompleted ? env.startupCompleted() : routerReady().isCompleted();
}

// The launch link's navigation carries {"initialized": true}.
bool carriesInitialized(const QVariant &extra)
{
    if (extra.metaType() != QMetaType::fromType<QVariantMap>())
        return false;
    // Only a real bool counts; the text "true" or the number 1 does not.
    const QVariant value = extra.toMap().value(QStringLiteral("initialized"));
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

} // namespace

// Each name serves as the route's path, as the key into the environment's page makers and as the
// name parseRouteArgs compares, so a renamed entry must be changed in all of these places.
const QStringList &pageRouteNames()
{
    static const QStringList names = {
        "login",
        "code",
        "register",
        "nodes",
        "menu",
        "account",
        "accountManage",
        "planUpgrade",
        "store",
        "paymentPending",
        "paymentStatus",
        "couponCenter",
        "redeem",
        "share",
        "shareHistory",
        "sharePoster",
        "giftCode",
        "agentPage",
        "luckySpin",
        "refer",
        "contact",
        "faq",
        "topSites",
        "setting",
        "routingMode",
        "languages",
        "country",
        "unbind",
        "about",
        "webPage",
        "myPlans",
        "accountMenu",
        "helpMenu",
        "recoverUsername",
        "inAppMessage",
    };
    return names;
}

// Sends a navigation to the start page until startup has completed; the launch link's mark lets it
// pass earlier.
std::optional<QString> initGuardRedirect(const RouteEnv &env, Router &, const RouteState &state)
{
    if (startupCompleted(env) || carriesInitialized(state.extra))
        return std::nullopt;
    return QStringLiteral("/init");
}

// Tests the same condition as initGuardRedirect with the opposite outcome. For one state at one
// moment only one of the two gives a location, so they do not send a navigation back and forth.
std::optional<QString> initDoneRedirect(const RouteEnv &env, Router &router, const RouteState &state)
{
    if (startupCompleted(env) || carriesInitialized(state.extra))
        return router.namedLocation(QStringLiteral("home"));
    return std::nullopt;
}

std::optional<QString> signedInRedirect(const RouteEnv &env, Router &router, const RouteState &)
{
    if (env.isSignedIn && env.isSignedIn())
        return router.namedLocation(QStringLiteral("account"));
    return std::nullopt;
}

RouteRedirect routeRedirectFor(const QString &name, const RouteEnv &env)
{
    // The environment is captured by value because the routes may outlive the caller's object;
    // appRoutes even accepts a temporary one.
    if (name == QLatin1String("init"))
        return
            [env](Router &router, const RouteState &state) { return initDoneRedirect(env, router, state); };
    if (name == QLatin1String("login") || name == QLatin1String("code") || name == QLatin1String("register"))
        return
            [env](Router &router, const RouteState &state) { return signedInRedirect(env, router, state); };
    return {};
}

RouterRoute makeRoute(const QString &name, const RouteEnv &env, const MakeRouteOptions &options)
{
    RouterRoute route;
    // Prefix "/" with the name "init" gives "/init"; an explicit path replaces the name, so an
    // empty prefix with path "/" gives "/".
    route.path = options.pathPrefix + options.path.value_or(name);
    route.name = options.unnamed ? QString() : name;
    route.redirect = routeRedirectFor(name, env);
    route.children = options.children;
    // The builder keeps the name even for an unnamed route, which therefore still finds its page
    // maker.
    route.builder = [name, env](Router &router, const RouteState &state) {
        return buildRoutePage(name, env, router, state);
    };
    return route;
}

QList<RouterRoute> appRoutes(const RouteEnv &env)
{
    QList<RouterRoute> pages;
    for (const QString &name : pageRouteNames())
        pages << makeRoute(name, env);
    const QString slash = QStringLiteral("/");
    // Both home routes build the same page. "/home" is left unnamed so that the name "home"
    // belongs to "/" alone, which also holds the page routes as children.
    return {
        makeRoute(QStringLiteral("init"), env, { slash }),
        RouterRoute::shell([env](Router &router, const RouteState &) { return shellPage(env, router); },
            {
                makeRoute(QStringLiteral("home"), env, { slash, {}, std::nullopt, true }),
                makeRoute(QStringLiteral("home"), env, { QString(), pages, slash }),
            }),
    };
}

QString routeText(const RouteEnv &env, const QString &key)
{
    return env.translate ? env.translate(key) : key;
}

RoutePage notFoundPage(const RouteEnv &env, Router &router)
{
    if (env.notFound)
        return env.notFound(env, router);
    return { QStringLiteral("NotFoundPage"), nullptr };
}

RoutePage shellPage(const RouteEnv &env, Router &router)
{
    if (env.shell)
        return env.shell(router);
    return { QStringLiteral("RouterShellView"), new RouterShellState(router.shellNavigator()) };
}

RoutePage buildRoutePage(const QString &name, const RouteEnv &env, Router &router, const RouteState &state)
{
    // Covers both the parsing and the maker. The fallback stands outside the try, so an exception
    // from the not-found maker reaches the caller.
    try {
        const RouteArgs args = parseRouteArgs(name, state);
        const auto maker = env.pages.constFind(name);
        // An entry that holds an empty function counts as no maker.
        if (maker != env.pages.constEnd() && *maker)
            return (*maker)(env, router, state, args);
    } catch (const std::exception &) { }
    return notFoundPage(env, router);
}
