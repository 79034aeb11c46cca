#include "app/update_wiring.h"

#include "account/pages/delete_account_dialog_state.h"
#include "content/pages/update_check.h"
#include "platform/guarded_zone.h"
#include "shell/network/startup_hooks.h"

void connectUpdates()
{
    startupHooks().checkForUpdate = [] {
        UpdateCheckOptions options;
        options.respectChannel = false;
        options.refreshConfig = false;
        options.manual = false;
        spawnGuarded(UpdateCheck::checkForUpdate(options));
    };
    setDeletionUpdateCheckHook([] {
        UpdateCheckOptions options;
        options.refreshConfig = false;
        options.manual = false;
        spawnGuarded(UpdateCheck::checkForUpdate(options));
    });
}
