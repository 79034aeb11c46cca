/*
 * Registers builders for the "nodes" and "routingMode" routes; each names its page and creates a
 * new state object for it.
 */
#include "connection/pages/connection_pages.h"

#include "connection/pages/nodes_page_state.h"
#include "connection/pages/routing_mode_page_state.h"
#include "shell/routes/route_table.h"

void addConnectionPages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("nodes"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            // Arguments of another type leave the pointer null, and the page then opens with no
            // node type and on tab 0.
            const auto *nodes = std::get_if<NodesArgs>(&args);
            return { QStringLiteral("NodesPage"),
                new NodesPageState(&router, nodes ? nodes->type : std::nullopt, nodes ? nodes->tabKind : 0) };
        });
    env.pages.insert(QStringLiteral("routingMode"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("RoutingModePage"), new RoutingModePageState() };
        });
}
