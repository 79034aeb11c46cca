#pragma once

class Router;

// The shell actions whose dialogs live in the feature pages above the shared
// UI. The app implements it and registers it in the service registry.
class ShellActions
{
public:
    virtual ~ShellActions() = default;
    // The account deletion's confirmation and request.
    virtual void confirmDeleteAccount(Router *context) = 0;
    // The backup-domain view in a popup dialog.
    virtual void showBackupDomain(Router *context) = 0;
};
