#include "app/startup_wiring.h"

#include "account/access_model.h"
#include "account/account_start_up.h"
#include "account/device_registration.h"
#include "account/user_model.h"
#include "api/api_service.h"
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
#include "core/prefs_store.h"
#include "core/user.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "shell/controls/network_image_cache.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/network/network_repair.h"
#include "shell/network/startup_hooks.h"
#include "shell/page/page_tour.h"
#include "shell/page/tour_presenter.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/root_models.h"

void connectAccountStartUp()
{
    StartupHooks &hooks = startupHooks();
    hooks.loadStoredUser = [](UserModel &users) -> QCoro::Task<> {
        QCoro::Task<std::optional<User>> stored = users.storedUserLoad();
        co_await std::move(stored);
    };
    hooks.refreshUser
        = [](UserModel &users, StartupHooks::Timeout timeout, std::optional<std::chrono::seconds> minInterval,
              std::function<void(std::exception_ptr)> onError) -> QCoro::Task<> {
        UserRefreshOptions options;
        options.timeout = timeout;
        if (minInterval)
            options.interval = *minInterval;
        // The pages decide what a refused session means at start-up.
        options.useErrorMessage = false;
        options.onError = std::move(onError);
        QCoro::Task<> refresh = users.refreshUser(options);
        co_await std::move(refresh);
    };
    hooks.logoutWithoutRevoke = [](UserModel &users) { spawnGuarded(users.logout(true)); };
    hooks.refreshCheckInStatus = [](UserModel &users) { users.refreshCheckInStatus(); };
    hooks.planRanOut = [](const UserModel &users) { return planUsedUp(users); };
    hooks.registerDevice = [] {
        spawnGuarded(registerDevice(ApiService::instance(), ServiceRegistry::instance().find<PrefsStore>()));
    };
    hooks.loadNodes = [](NodeModel &nodes, bool retest, StartupHooks::Timeout timeout) -> QCoro::Task<> {
        QCoro::Task<> load = nodes.loadNodes(false, retest, timeout);
        co_await std::move(load);
    };
    hooks.loadAccess
        = [](AccessModel &access, QString token, StartupHooks::Timeout timeout) -> QCoro::Task<> {
        QCoro::Task<> load = access.load(std::move(token), timeout);
        co_await std::move(load);
    };
}

void connectRoutingStartUp()
{
    startupHooks().setGlobalMode = [](bool global) {
        if (VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>())
            vpn->setGlobalMode(global);
    };
}

void connectNetworkRepair()
{
    startupHooks().repairNetwork = []() -> QCoro::Task<bool> {
        QCoro::Task<bool> repair = NetworkRepair::repairNetwork(RepairContext::root(), true);
        co_return co_await std::move(repair);
    };
}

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
    startupHooks().showAdForPlacement
        = [](const QString &placement) { spawnGuarded(showAdForPlacement(placement)); };
    connectWebLogos();
    connectTours();
    connectTopSites();
}

void connectTopSites()
{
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
    // A new chosen country or automatic switch redraws what the locale model feeds.
    NodeModel::setChosenCountryListener([] { Q_EMIT LocaleModel::instance().changed(); });
}
