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
    AdService::Environment ads;
    ads.rootMounted = [] { return rootNavigatorKey().currentNavigator() != nullptr; };
    ads.audience = []() -> std::optional<AdAudience> {
        UserModel *user = rootModels().user;
        if (!user || !rootNavigatorKey().currentNavigator())
            return std::nullopt;
        return AdAudience { user->userKind(), user->hasRole(QStringLiteral("admin")) };
    };
    ads.prefetchImage = [](const QString &address) {
        NetworkImageCache &cache = NetworkImageCache::instance();
        cache.fetch(
            QUrl(address), &cache, [](const QImage &) {}, NetworkImageKind::Media);
    };
    AdService::setEnvironment(std::move(ads));
    AdService::install();
    AdViewState::setLinkOpener([](const QString &link, const QJsonObject &extraParams) {
        LinkOptions options;
        options.type = QStringLiteral("launch_url_ad");
        options.extraParams = extraParams.toVariantMap();
        spawnGuarded(openLink(link, std::move(options)));
    });
    connectWebLogos();
    connectTours();
    connectTopSites();
}

void connectTopSites()
{
    HomePageState::setTopSitesPopupShower([] {
        QString view = QStringLiteral("TopSitesPopup");
        spawnGuarded(DialogHost::instance().show(std::move(view), new TopSitesPanelState(true)));
    });
    TopSites::setLogoPrecacher([](const QString &address) {
        NetworkImageCache &cache = NetworkImageCache::instance();
        cache.fetch(QUrl(address), &cache, [](const QImage &) {});
    });
}

void connectWebLogos()
{
    SplitRuleEditorState::setLogoFetcher(
        [](const QString &site, int index, std::function<void(const QString &, int)> done) {
            LocaleModel *locale = rootModels().locale;
            if (!locale) {
                done(QString(), index);
                return;
            }
            spawnGuarded(WebLogos::fetchWebLogo(*locale, index, site, std::move(done)));
        });
}

void connectTours()
{
    TourService::Environment tours;
    tours.rootMounted = [] { return rootNavigatorKey().currentNavigator() != nullptr; };
    tours.userKind = [] {
        UserModel *user = rootModels().user;
        return user ? user->userKind() : QStringLiteral("free");
    };
    tours.isAdmin = [] {
        UserModel *user = rootModels().user;
        return user && user->hasRole(QStringLiteral("admin"));
    };
    tours.prefetchImage = [](const QString &address) {
        NetworkImageCache &cache = NetworkImageCache::instance();
        cache.fetch(
            QUrl(address), &cache, [](const QImage &) {}, NetworkImageKind::Media);
    };
    TourService::setEnvironment(std::move(tours));
    TourService::install();
    const auto show = [](const QString &page) { spawnGuarded(showPageTourTask(page)); };
    setPageTourHandler(show);
    NodesPageState::setPageTour(show);
    // A new chosen country or automatic switch redraws what the locale model feeds.
    NodeModel::setChosenCountryListener([] { Q_EMIT LocaleModel::instance().changed(); });
}
