#pragma once

struct AppBoundaries;
class AppShell;

// The shared UI's collaborators: made and registered by the graph builder.
void wireShell(const AppBoundaries &boundaries, AppShell *shell);
