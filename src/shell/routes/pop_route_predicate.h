#pragma once

class RouterEntry;

// The shared test for popping a navigator back to its start: true for the
// first route of the navigator that holds the entry.
bool popRoutePredicate(const RouterEntry &entry);
