#include "content/pages/content_pages.h"

#include "content/pages/top_sites_panel_state.h"
#include "shell/routes/route_table.h"

void addContentPages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("topSites"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("TopSitesPanel"), new TopSitesPanelState(false) };
        });
}
