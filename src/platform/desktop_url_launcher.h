#pragma once

#include "platform/url_launcher.h"

// Hands links to the desktop's default application for their scheme.
class DesktopUrlLauncher : public UrlLauncher
{
public:
    bool launch(const QUrl &url) override;
};
