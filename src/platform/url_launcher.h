#pragma once

#include <QUrl>

// Opens a link outside the program (browser, mail client). The desktop
// opener is installed by default; tests put a recording one in its place.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // True when the host took the link.
    virtual bool launch(const QUrl &url) = 0;

    static UrlLauncher &instance();
    // Replaces the opener (nullptr restores the desktop one); not owned.
    static void setInstance(UrlLauncher *launcher);
};
