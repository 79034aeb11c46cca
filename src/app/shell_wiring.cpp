#include "app/shell_wiring.h"

#include "app/app_graph.h"
#include "app/guest_wiring.h"
#include "app/tray_controller.h"
#include "platform/guarded_zone.h"
#include "shell/network/network_bring_up.h"
#include "shell/page/app_page_state.h"
#include "shell/pages/home_page_state.h"

void wireShell(const AppBoundaries &boundaries, AppShell *shell)
{
    Q_UNUSED(boundaries);
    Q_UNUSED(shell);
    connectGuestMode();
    AppPageState::setNetworkAction([](bool reset) {
        BringUpOptions options;
        options.hostGet = !reset;
        spawnGuarded(NetworkBringUp::bringUpNetwork(options));
    });
    HomePageState::setTrayRefresh([] {
        if (TrayController *tray = TrayController::current()) {
            spawnGuarded(tray->updateIcon());
            spawnGuarded(tray->updateMenu());
        }
    });
}
