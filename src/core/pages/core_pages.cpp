#include "core_pages.h"

#include "init_page_state.h"
#include "route_table.h"

void addCorePages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("init"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("InitPage"), new InitPageState };
        });
}
