#pragma once

struct RouteEnv;

// The pages of start-up: "init".
void addCorePages(RouteEnv &env);
