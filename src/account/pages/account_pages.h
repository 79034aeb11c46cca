#pragma once

struct RouteEnv;

// The pages of the account subsystem: sign-in and user-name recovery.
void addAccountPages(RouteEnv &env);
