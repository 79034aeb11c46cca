/*
 * Joins the app's collaborators, largely by registering them in the process-wide service registry.
 * The boundaries are applied first, then the API, root view, start-up, shell and feature wiring
 * follow. The small classes here are adapters: some start a guarded coroutine from a plain virtual
 * call, others forward to a boundary object that its caller keeps, and one supplies a desktop
 * default.
 */
#include "app/app_graph.h"

#include "api/core_hooks.h"
#include "app/app_shell.h"
#include "app/feature_wiring.h"
#include "app/root_view_models.h"
#include "app/root_view_screen.h"
#include "app/root_view_user_token.h"
#include "app/shell_wiring.h"
#include "app/start_up.h"
#include "content/ad_placement_shower.h"
#include "content/pages/ad_popups.h"
#include "content/pages/update_check.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "platform/network_connectivity.h"
#include "platform/service_registry.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "shell/controls/share_sheet_menu.h"
#include "shell/network/update_checker.h"

#include <QStandardPaths>

namespace {
// Bridges a plain call to a coroutine: showAd returns without waiting for the ad, so the caller
// learns nothing of its outcome.
class PopupAdShower final : public AdPlacementShower
{
public:
    void showAd(const QString &placement) override { spawnGuarded(showAdForPlacement(placement)); }
};

class HomeStartUpdateChecker final : public UpdateChecker
{
public:
    void checkAtHomeStart() override
    {
        // All three flags are set here, so this check does not depend on the defaults of
        // UpdateCheckOptions.
        UpdateCheckOptions options;
        options.respectChannel = false;
        options.refreshConfig = false;
        options.manual = false;
        spawnGuarded(UpdateCheck::checkForUpdate(options));
    }
};

// What start-up, the init page and the network bring-up hand the floors
// above them.
void wireStartUp()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.registerInstance<AdPlacementShower>(new PopupAdShower);
    registry.registerInstance<UpdateChecker>(new HomeStartUpdateChecker);
}

// The boundary's share menu, which the registry must not own.
class BoundaryShareSheets final : public ShareSheetPresenter
{
public:
    // Only a reference is kept, so the target must outlive this wrapper; destroying the wrapper
    // leaves the target alone. The two wrappers below follow the same rule.
    explicit BoundaryShareSheets(ShareSheetPresenter &target)
        : m_target(target)
    { }
    bool present(ShareSheet *sheet, QQuickItem *context) override { return m_target.present(sheet, context); }

private:
    ShareSheetPresenter &m_target;
};

// The boundary's network probe, which the registry must not own.
class BoundaryConnectivity final : public ConnectivityProbe
{
public:
    explicit BoundaryConnectivity(ConnectivityProbe &target)
        : m_target(target)
    { }
    bool hasConnectivity() override { return m_target.hasConnectivity(); }

private:
    ConnectivityProbe &m_target;
};

// The boundary's Downloads folder, which the registry must not own.
class BoundaryDownloadsFolder final : public DownloadsFolder
{
public:
    explicit BoundaryDownloadsFolder(DownloadsFolder &target)
        : m_target(target)
    { }
    QString path() const override { return m_target.path(); }

private:
    DownloadsFolder &m_target;
};

// Stands in when the boundaries name no folder. The location is asked for on each call, and the
// path is empty if Qt cannot determine one.
class DesktopDownloadsFolder final : public DownloadsFolder
{
public:
    QString path() const override
    {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
};

// Overrides, simulation and launcher are touched only when given, so an unset one leaves the
// present state as it is. The three registry entries are registered on every call, with a default
// where the boundary is null.
void applyBoundaries(const AppBoundaries &boundaries)
{
    if (!boundaries.configOverrides.isEmpty())
        BuiltinConfig::setOverrides(boundaries.configOverrides);
    // Tests whether a value is held, not the value itself: a held false is passed on too, while an
    // unset one changes nothing.
    if (boundaries.simulateTunnel)
        setTunnelSimulationRequested(*boundaries.simulateTunnel);
    if (boundaries.urlLauncher)
        UrlLauncher::setInstance(boundaries.urlLauncher);
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (boundaries.shareSheetPresenter)
        registry.registerInstance<ShareSheetPresenter>(
            new BoundaryShareSheets(*boundaries.shareSheetPresenter));
    else
        registry.registerInstance<ShareSheetPresenter>(new ShareSheetMenu);
    if (boundaries.connectivity)
        registry.registerInstance<ConnectivityProbe>(new BoundaryConnectivity(*boundaries.connectivity));
    else
        registry.registerInstance<ConnectivityProbe>(new PlatformConnectivityProbe);
    if (boundaries.downloadsFolder)
        registry.registerInstance<DownloadsFolder>(new BoundaryDownloadsFolder(*boundaries.downloadsFolder));
    else
        registry.registerInstance<DownloadsFolder>(new DesktopDownloadsFolder);
}
} // namespace

void buildAppGraph(const AppBoundaries &boundaries, AppShell *shell)
{
    // A second build in one process (tests) replaces the first one's parts.
    ServiceRegistry::instance().setAllowReassignment(true);
    // Comes before the wiring so that configuration overrides and the registered hosts are already
    // in place for the steps below.
    applyBoundaries(boundaries);
    connectCoreToApi();
    // AppRootState mounts on these models in its constructor and throws without them, so the graph
    // must be built before a root view is made.
    registerRootViewModels();
    registerRootViewUserToken();
    registerRootViewScreen();
    wireStartUp();
    wireShell(boundaries, shell);
    wireFeatures(boundaries, shell);
}
