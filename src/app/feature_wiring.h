#pragma once

struct AppBoundaries;
class AppShell;

// The feature services' and their pages' collaborators: made and registered
// by the graph builder.
void wireFeatures(const AppBoundaries &boundaries, AppShell *shell);
