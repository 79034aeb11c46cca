/*
 * Switches the app id back to the default, keeping the id change and the theme reset between the
 * remote log's begin and end calls.
 */
#include "shell/network/default_app_id.h"

#include "core/app_values.h"
#include "core/remote_log_service.h"
#include "shell/theme/brand_theme.h"

QCoro::Task<bool> restoreDefaultAppId()
{
    // On false, reloadAfterHostFound leaves the secure storage registration as it is.
    if (AppValues::appId() == kDefaultAppId)
        co_return false;
    co_await RemoteLogService::beginAppIdChange();
    AppValues::setAppId(kDefaultAppId);
    resetBrandTheme();
    co_await RemoteLogService::endAppIdChange();
    co_return true;
}
