#include "app/app_graph.h"

#include "api/core_hooks.h"
#include "app/app_shell.h"
#include "app/feature_wiring.h"
#include "app/shell_wiring.h"
#include "app/start_up.h"
#include "app/startup_wiring.h"
#include "platform/builtin_config.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"

namespace {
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
    connectAccountStartUp();
    connectRoutingStartUp();
    connectNetworkRepair();
    wireShell(boundaries, shell);
    wireFeatures(boundaries, shell);
}
