#include "platform/url_launcher.h"

#include "platform/desktop_url_launcher.h"

namespace {
UrlLauncher *&replacement()
{
    static UrlLauncher *launcher = nullptr;
    return launcher;
}
} // namespace

UrlLauncher &UrlLauncher::instance()
{
    static DesktopUrlLauncher desktop;
    return replacement() ? *replacement() : desktop;
}

void UrlLauncher::setInstance(UrlLauncher *launcher)
{
    replacement() = launcher;
}
