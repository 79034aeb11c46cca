#pragma once

class ServiceRegistry;

// Registers what the shared UI and its pages call above their floor: the
// shell actions built by feature pages and the home page's surroundings
// (status-bar tray, top-sites popup).
void wireShell(ServiceRegistry &registry);
