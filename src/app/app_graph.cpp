#include "app/app_graph.h"

#include "api/core_hooks.h"
#include "app/app_shell.h"
#include "app/feature_wiring.h"
#include "app/root_view_models.h"
#include "app/root_view_user_token.h"
#include "app/shell_wiring.h"
#include "app/start_up.h"
#include "content/ad_placement_shower.h"
#include "content/pages/ad_popups.h"
#include "content/pages/update_check.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"
#include "shell/network/update_checker.h"

namespace {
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

void applyBoundaries(const AppBoundaries &boundaries)
{
    if (!boundaries.configOverrides.isEmpty())
        BuiltinConfig::setOverrides(boundaries.configOverrides);
    if (boundaries.simulateTunnel)
        setTunnelSimulationRequested(*boundaries.simulateTunnel);
    if (boundaries.urlLauncher)
        UrlLauncher::setInstance(boundaries.urlLauncher);
}
} // namespace

void buildAppGraph(const AppBoundaries &boundaries, AppShell *shell)
{
    applyBoundaries(boundaries);
    // A second build in one process (tests) replaces the first one's parts.
    ServiceRegistry::instance().setAllowReassignment(true);
    connectCoreToApi();
    registerRootViewModels();
    registerRootViewUserToken();
    wireStartUp();
    wireShell(boundaries, shell);
    wireFeatures(boundaries, shell);
}
