#include "shell/pages/shell_pages.h"

#include "shell/pages/home_page_state.h"
#include "shell/pages/navigation_shell_state.h"
#include "shell/pages/not_found_page_state.h"
#include "shell/routes/route_table.h"

void addShellPages(RouteEnv &env)
{
    env.notFound = [](const RouteEnv &env, Router &router) -> RoutePage {
        return { QStringLiteral("NotFoundPage"),
            new NotFoundPageState(&router, [env](const QString &key) { return routeText(env, key); }) };
    };
    env.shell = [](Router &router) -> RoutePage {
        return { QStringLiteral("NavigationShell"), new NavigationShellState(&router) };
    };
    env.pages.insert(QStringLiteral("home"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("HomePage"), new HomePageState(&router) };
        });
}
