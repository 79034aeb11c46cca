/*
 * Puts the app's own implementations behind three shell interfaces and registers them, so that
 * shell code can reach dialogs, routes and the tray through the service registry. The three
 * classes hold no state and forward each call. Work handed to spawnGuarded is not waited for, so
 * these calls can return before a dialog is answered or the tray is redrawn.
 */
#include "app/shell_wiring.h"

#include "account/pages/delete_account_dialog_state.h"
#include "app/tray_controller.h"
#include "content/link_opener.h"
#include "content/pages/backup_domain_dialog_state.h"
#include "content/pages/top_sites_panel_state.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/pages/home_surroundings.h"
#include "shell/routes/open_route.h"
#include "shell/routes/shell_actions.h"

namespace {

class AppShellActions final : public ShellActions
{
public:
    // The leading :: picks the free function; without it the name would find this method, whose
    // void result cannot be spawned.
    void confirmDeleteAccount(Router *context) override { spawnGuarded(::confirmDeleteAccount(context)); }
    void showBackupDomain(Router *) override { spawnGuarded(showBackupDomainDialog()); }
};

// Links the platform cannot open stay in the app as routes, never sent back
// to the link opener.
class AppInAppRoutes final : public InAppRoutes
{
public:
    void open(Router *context, const QString &route) override
    {
        OpenRouteOptions options;
        options.openUnknownAsLink = false;
        openRoute(route, context ? context : rootRouteContext(), options);
    }
};

class AppHomeSurroundings final : public HomeSurroundings
{
public:
    void refreshTray() override
    {
        // Null before TrayController::install() has run and after the controller is destroyed; the
        // refresh is then skipped.
        if (TrayController *tray = TrayController::current()) {
            spawnGuarded(tray->updateIcon());
            spawnGuarded(tray->updateMenu());
        }
    }
    void showTopSitesPopup() override
    {
        QString view = QStringLiteral("TopSitesPopup");
        spawnGuarded(DialogHost::instance().show(std::move(view), new TopSitesPanelState(true)));
    }
};

} // namespace

void wireShell(const AppBoundaries &, AppShell *)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    // Registered under the interface type, so a lookup has to ask for ShellActions, not
    // AppShellActions.
    registry.registerInstance<ShellActions>(new AppShellActions);
    registry.registerInstance<HomeSurroundings>(new AppHomeSurroundings);
    registry.registerInstance<InAppRoutes>(new AppInAppRoutes);
}
