/*
 * Installs the ad service and then the tour service when connectContentStartUp() is called.
 */
#include "app/startup_wiring.h"

#include "account/user_model.h"
#include "connection/node_model.h"
#include "connection/pages/nodes_page_state.h"
#include "connection/pages/split_rules_page_state.h"
#include "connection/vpn_model.h"
#include "content/ad_service.h"
#include "content/link_opener.h"
#include "content/pages/ad_popups.h"
#include "content/pages/ad_view_state.h"
#include "content/pages/top_sites_panel_state.h"
#include "content/top_sites.h"
#include "content/tour_service.h"
#include "content/web_logos.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "shell/controls/network_image_cache.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/page/page_tour.h"
#include "shell/page/tour_presenter.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/root_models.h"

void connectContentStartUp()
{
    AdService::install();
    connectWebLogos();
    connectTours();
    connectTopSites();
}

void connectTopSites()
{
}

void connectWebLogos() { }

// Can also be called by itself, without the ads. connectContentStartUp() already calls it, so
// using both runs TourService::install() twice.
void connectTours()
{
    TourService::install();
}
