#pragma once

#include <QDBusConnection>
#include <QJsonObject>

#include <optional>

class AppShell;
class ConnectivityProbe;
class DownloadsFolder;
class ShareSheetPresenter;
class UrlLauncher;

// What the app's object graph stands on outside the program. main passes the
// real ones (everything unset); tests swap one or more of them (the fake
// service's addresses, recording hosts) and nothing in between.
struct AppBoundaries
{
    // Top-level keys laid over the built-in configuration: API hosts, keys,
    // peer addresses. Empty: the configuration as built (and KORVINET_CONFIG).
    QJsonObject configOverrides;
    // Whether the simulated tunnel host stands in for the native tunnel;
    // unset: as asked on the command line or by KORVINET_SIMULATE_TUNNEL.
    std::optional<bool> simulateTunnel;
    // The opener of outside links (not owned); none: the desktop's.
    UrlLauncher *urlLauncher = nullptr;
    // What shows the share menus (not owned); none: the window's menu.
    ShareSheetPresenter *shareSheetPresenter = nullptr;
    // Where saved images go and "save_as" starts (not owned); none: the
    // desktop's Downloads folder.
    DownloadsFolder *downloadsFolder = nullptr;
    // The desktop's bus: its notification service shows local notifications
    // and its status-bar watcher takes the icon; unset: the session bus.
    std::optional<QDBusConnection> notificationBus;
    // What tells whether the host has a network (not owned); none: the
    // platform's.
    ConnectivityProbe *connectivity = nullptr;
};

// The one builder of the app's object graph: applies the boundaries, makes
// every collaborator one floor hands another and registers it, and joins the
// shell and feature wiring. Start-up calls it before any service starts; the
// tests call it (through their one fixture) with test boundaries. `shell` is
// the window the graph serves; none when a test drives pages without it.
void buildAppGraph(const AppBoundaries &boundaries, AppShell *shell);
