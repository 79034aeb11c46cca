#pragma once

struct RouteEnv;

// The pages of the account subsystem: sign-in.
void addAccountPages(RouteEnv &env);
