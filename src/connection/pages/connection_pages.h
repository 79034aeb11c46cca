#pragma once

struct RouteEnv;

// The pages of the connection: the nodes page and the routing mode page.
void addConnectionPages(RouteEnv &env);
