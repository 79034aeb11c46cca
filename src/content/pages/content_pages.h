#pragma once

struct RouteEnv;

// The pages of the content subsystem: the about page.
void addContentPages(RouteEnv &env);
