#include "content/pages/content_pages.h"

#include "content/pages/about_page_state.h"
#include "shell/routes/route_table.h"

void addContentPages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("about"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("AboutPage"), new AboutPageState(&router) };
        });
}
