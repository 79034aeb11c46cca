#pragma once

struct RouteEnv;

// The pages of the shared shell: the not-found page.
void addShellPages(RouteEnv &env);
