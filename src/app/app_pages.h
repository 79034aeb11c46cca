#pragma once

struct RouteEnv;

// Hands every subsystem's pages to the route table.
void addAppPages(RouteEnv &env);
