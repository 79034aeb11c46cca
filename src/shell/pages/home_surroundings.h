#pragma once

// What the home page asks of the parts of the window above the shared UI:
// the status-bar tray and the top-sites popup. The app implements it and
// registers it in the service registry; the page takes it at construction.
class HomeSurroundings
{
public:
    virtual ~HomeSurroundings() = default;
    // The tunnel's state changed: the tray's icon and menu follow it.
    virtual void refreshTray() = 0;
    // After a successful connection: the top-sites popup over the home page.
    virtual void showTopSitesPopup() = 0;
};
