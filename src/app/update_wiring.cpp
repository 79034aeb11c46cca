#include "app/update_wiring.h"

#include "content/pages/update_check.h"
#include "platform/guarded_zone.h"
#include "platform/update_package_host.h"
#include "shell/network/startup_hooks.h"

void connectUpdates()
{
    UpdatePackageHost::plugIn();
    startupHooks().checkForUpdate = [] {
        UpdateCheckOptions options;
        options.respectChannel = false;
        options.refreshConfig = false;
        options.manual = false;
        spawnGuarded(UpdateCheck::checkForUpdate(options));
    };
}
