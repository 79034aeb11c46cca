#pragma once

struct RouteEnv;

// The pages of the store: the payment page and the payment result page.
void addStorePages(RouteEnv &env);
