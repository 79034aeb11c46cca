#include "shell_pages.h"

#include "not_found_page_state.h"
#include "route_table.h"

void addShellPages(RouteEnv &env)
{
    env.notFound = [](const RouteEnv &env, Router &router) -> RoutePage {
        return { QStringLiteral("NotFoundPage"),
            new NotFoundPageState(&router, [env](const QString &key) { return routeText(env, key); }) };
    };
}
