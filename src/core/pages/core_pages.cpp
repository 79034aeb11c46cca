/*
 * Registers the builder of the "init" page, which pairs the name "InitPage" with a new
 * InitPageState.
 */
#include "core/pages/core_pages.h"

#include "core/pages/init_page_state.h"
#include "shell/routes/route_table.h"

void addCorePages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("init"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("InitPage"), new InitPageState(&router) };
        });
}
