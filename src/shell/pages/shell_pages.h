#pragma once

struct RouteEnv;

// The pages of the shared shell: the navigation shell, the home page and
// the not-found page.
void addShellPages(RouteEnv &env);
