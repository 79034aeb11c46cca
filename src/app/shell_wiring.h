#pragma once

struct AppBoundaries;
class AppShell;

// The shared UI's collaborators above its floor, made and registered by the
// graph builder: the shell actions built by feature pages and the home page's
// surroundings (status-bar tray, top-sites popup).
void wireShell(const AppBoundaries &boundaries, AppShell *shell);
