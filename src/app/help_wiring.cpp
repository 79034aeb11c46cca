/*
 * Adds a configuration apply step that fetches in-app messages for the root view's user.
 */
#include "app/help_wiring.h"

#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/remote_config.h"
#include "content/in_app_messages.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "shell/routes/root_models.h"

void connectMessagesAndHelp()
{
    // The static initialiser runs once per process, so a repeated call does not add the step
    // again.
    static const bool installed = [] {
        RemoteConfig::addApplyStep(
            ConfigApplyStage::Loads, QStringLiteral("in_app_message"), [](const ConfigApply &) {
                // A configuration can be applied before there is a navigator; that pass is then
                // skipped.
                if (!rootNavigatorKey().currentNavigator() || !appContextReady())
                    return;
                if (UserModel *user = rootModels().user)
                    spawnGuarded(InAppMessages::of(*user).fetchInAppMessages());
            });
        return true;
    }();
    Q_UNUSED(installed);
}
