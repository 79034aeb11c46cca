#pragma once

#include <QString>

// The native side of the in-app update channel on this desktop. It installs
// nothing: it copies the downloaded package into the Downloads folder, shows
// that folder through the desktop and answers with the saved file's path. A
// failed copy is the platform error "update_ota_install_error".
class UpdatePackageHost
{
public:
    static constexpr const char *kChannelName = "com.korvinet.app/inAppUpdate";

    // downloads: the folder to save into (empty: the user's Downloads);
    // showFolder: ask the desktop to show it after the copy.
    static void plugIn(const QString &downloads = {}, bool showFolder = true);
    static void unplug();
};
