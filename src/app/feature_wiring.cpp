#include "app/feature_wiring.h"

#include "app/app_graph.h"
#include "app/help_wiring.h"
#include "app/notification_wiring.h"
#include "app/share_wiring.h"
#include "app/startup_wiring.h"
#include "app/update_wiring.h"

void wireFeatures(const AppBoundaries &boundaries, AppShell *shell)
{
    Q_UNUSED(boundaries);
    Q_UNUSED(shell);
    connectContentStartUp();
    connectUpdates();
    connectNotifications();
    connectMessagesAndHelp();
    connectRewardsAndSharing();
}
