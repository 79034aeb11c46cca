#pragma once

struct RouteEnv;

// The pages of the content work: the top-sites directory.
void addContentPages(RouteEnv &env);
