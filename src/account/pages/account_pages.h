#pragma once

struct RouteEnv;

// The pages of the account subsystem: sign-in, user-name recovery and devices.
void addAccountPages(RouteEnv &env);
