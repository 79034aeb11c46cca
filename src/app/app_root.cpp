#include "app/app_root.h"

#include <QQmlEngine>

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "api/remote_config.h"
#include "app/app_pages.h"
#include "app/root_view_models.h"
#include "app/root_view_user_token.h"
#include "app/tray_controller.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "content/ad_service.h"
#include "content/in_app_messages.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/app_log.h"
#include "core/prefs_store.h"
#include "platform/app_link_source.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/router_ready.h"
#include "platform/router_route_observer.h"
#include "platform/router_screen_view_observer.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/shell_dialog_presenter.h"
#include "shell/network/region_choice_ui.h"
#include "shell/routes/app_links.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_table.h"
#include "shell/theme/flag_assets.h"
#include "shell/theme/themed_assets.h"
#include "store/store_model.h"

#include <QQmlEngine>

#include <utility>

namespace {

QPointer<AppRootState> &currentRoot()
{
    static QPointer<AppRootState> root;
    return root;
}

ShellDialogPresenter &shellPresenter()
{
    static ShellDialogPresenter presenter;
    return presenter;
}

QCoro::Task<> noLookUp()
{
    co_return;
}

template <class T> T *registered()
{
    return ServiceRegistry::instance().find<T>();
}

} // namespace

AppRootState::AppRootState(QObject *parent)
    : QObject(parent)
{
    RouteEnv env;
    env.startupCompleted = [] { return routerReady().isCompleted(); };
    QPointer<AppRootState> self(this);
    env.isSignedIn = [self] { return self && self->userModel()->isSignedIn(); };
    env.translate = [](const QString &key) { return LocaleModel::instance().translate(key); };
    addAppPages(env);

    Router::Options options;
    options.routes = appRoutes(env);
    options.redirect
        = [env](Router &router, const RouteState &state) { return initGuardRedirect(env, router, state); };
    options.redirectLimit = 5;
    options.errorBuilder = [env](Router &router, const RouteState &) { return notFoundPage(env, router); };
    // Screen views go to analytics when it has a backend: its observer comes
    // first on the root navigator and last on the shell's.
    const AnalyticsService *analytics = registered<AnalyticsService>();
    if (analytics && analytics->hasBackend()) {
        auto report = [](const QString &screen) {
            if (AnalyticsService *service = registered<AnalyticsService>())
                service->logScreenView(screen);
        };
        m_analyticsObservers.push_back(std::make_unique<RouterScreenViewObserver>(report));
        m_analyticsObservers.push_back(std::make_unique<RouterScreenViewObserver>(report));
        options.rootObservers << m_analyticsObservers.at(0).get();
    }
    options.rootObservers << &rootRouteObserver();
    options.shellObservers << &shellRouteObserver();
    if (m_analyticsObservers.size() == 2)
        options.shellObservers << m_analyticsObservers.at(1).get();
    m_router = new Router(options, this);
    DialogHost::setRouter(m_router);
    // Services below the shared UI show their dialogs through the shell.
    DialogPresenter::install(&shellPresenter());
    rootNavigatorKey().bind(m_router, m_router->rootNavigator());
    shellNavigatorKey().bind(m_router, m_router->shellNavigator());
    currentRoot() = this;
    // Throws when the graph was not built: the view needs the app's source.
    rootViewModels().mount(this);
    connect(localeModel(), &LocaleModel::changed, this, &AppRootState::simulationNoticeChanged);
    // Links that arrive while the app runs.
    setLinkHandler([](const QString &link) { handleAppLink(link); });
}

AppRootState::~AppRootState()
{
    close();
    if (DialogHost::router() == m_router)
        DialogHost::setRouter(nullptr);
    rootNavigatorKey().unbind(m_router);
    shellNavigatorKey().unbind(m_router);
    if (currentRoot() == this)
        currentRoot() = nullptr;
    if (RootViewModels *source = findRootViewModels())
        source->unmount(this);
    // The router goes before the observers it reports to.
    delete m_router;
    m_router = nullptr;
}

RootModels AppRootState::models() const
{
    // The models are made on first read, as the view's own properties are.
    auto *self = const_cast<AppRootState *>(this);
    RootModels models;
    models.user = self->userModel();
    models.nodes = self->nodeModel();
    models.access = self->accessModel();
    models.store = self->storeModel();
    models.locale = localeModel();
    return models;
}

AppRootState *AppRootState::current()
{
    return currentRoot();
}

LocaleModel *AppRootState::localeModel() const
{
    return &LocaleModel::instance();
}

UserModel *AppRootState::userModel()
{
    if (!m_userModel) {
        m_userModel = new UserModel(this);
        m_userModel->setStoreModel(storeModel());
        storeModel()->setUserModel(m_userModel);
        m_userModel->setAccessModel(accessModel());
        connect(m_userModel, &UserModel::userKindChanged, this, [] {
            // Menu audiences are decided at load time, so a new kind reloads them.
            loadMenusFromConfig();
            // The ads of the new audience are warmed up.
            AdService::prefetchAdMedia();
        });
        InAppMessages::attach(*m_userModel);
    }
    return m_userModel;
}

NodeModel *AppRootState::nodeModel()
{
    if (!m_nodeModel) {
        m_nodeModel = new NodeModel(registered<ApiService>(), registered<VpnModel>(), this);
        // The region choice reads the signed-in user through this view.
        QPointer<UserModel> users(userModel());
        NodeUserView view;
        view.userType = [users]() -> std::optional<QString> {
            if (!users || !users->user())
                return std::nullopt;
            return users->user()->type;
        };
        view.hasRole = [users](const QString &role) { return users && users->hasRole(role); };
        view.isSignedIn = [users] { return users && users->isSignedIn(); };
        view.token = [users]() -> std::optional<QString> {
            if (!users || !users->user())
                return std::nullopt;
            return users->user()->token;
        };
        view.userKind = [users] { return users ? users->userKind() : QString(); };
        view.refreshUser = [users](std::optional<QString> nodeOption) {
            if (!users)
                return;
            // As the connect press: the service counts the node as used.
            UserRefreshOptions options;
            options.used = true;
            options.node = std::move(nodeOption);
            spawnGuarded(users->refreshUser(options));
        };
        m_nodeModel->setUserView(std::move(view));
        m_nodeModel->setRegionChoiceUi(makeRegionChoiceUi([] {
            if (TrayController *tray = TrayController::current())
                spawnGuarded(tray->updateMenu());
        }));
        // The region choice and the loads wait on the controller's look-ups.
        QPointer<VpnModel> vpn(registered<VpnModel>());
        NodeModel::IpLookups lookups;
        // A gone controller finds nothing, like a failed look-up.
        lookups.detectPublicIp = [vpn](std::optional<std::chrono::milliseconds> timeout) {
            return vpn ? vpn->detectPublicIp(timeout) : noLookUp();
        };
        lookups.ensureIsp = [vpn] { return vpn ? vpn->ensureIsp() : noLookUp(); };
        m_nodeModel->setIpLookups(std::move(lookups));
        // Flags load through the compiled-in images; the alias flag is the theme's.
        m_nodeModel->setFlagLoader(&assetImageLoads);
        m_nodeModel->setRegionMasking(RemoteConfig::regionMasking());
        spawnGuarded([](QPointer<NodeModel> nodes) -> QCoro::Task<> {
            const QString alias
                = co_await loadThemedAssetPath(QStringLiteral("assets/images/alias/{{source}}/flag.png"));
            if (nodes)
                nodes->setAliasFlagPath(alias);
        }(m_nodeModel));
    }
    return m_nodeModel;
}

StoreModel *AppRootState::storeModel()
{
    if (!m_storeModel)
        m_storeModel = new StoreModel(registered<ApiService>(), this);
    return m_storeModel;
}

AccessModel *AppRootState::accessModel()
{
    if (!m_accessModel) {
        m_accessModel = new AccessModel(registered<ApiService>(), this);
        m_accessModel->setUserModel(userModel());
    }
    return m_accessModel;
}

bool AppRootState::tunnelSimulated() const
{
    return SimulatedTunnelHost::appHost() != nullptr;
}

QString AppRootState::simulationNotice() const
{
    if (!tunnelSimulated())
        return {};
    return localeModel()->translate(QStringLiteral("simulated_tunnel_banner"));
}

void AppRootState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_router->setMounted(true);
    // The file log names each page shown, by its path only (queries may
    // carry codes).
    m_pageLog = connect(m_router, &Router::locationChanged, this, [this] {
        spawnGuarded(AppLog::logToFile(QStringLiteral("Pg ") + QUrl(m_router->location()).path()));
    });
    m_router->start();
    spawnGuarded(listenAppLinks());
    shareContextWithTunnel();
    shareTokenWithApiCalls();
    routeSessionErrors();
    followLocale();
    connect(localeModel(), &LocaleModel::changed, this, &AppRootState::followLocale, Qt::UniqueConnection);
    followConfigAndLanguage();
    if (PrefsStore *prefs = registered<PrefsStore>())
        spawnGuarded(prefs->setBool(QStringLiteral("lastInterstitialAdOpened"), false));
}

void AppRootState::shareContextWithTunnel()
{
    VpnModel *vpn = registered<VpnModel>();
    if (!vpn)
        return;
    // The controller reads the signed-in user and the chosen node through
    // the root view while it is mounted.
    QPointer<AppRootState> self(this);
    VpnModel::RootContext context;
    context.currentUser = [self]() -> std::optional<VpnModel::RootContext::UserInfo> {
        if (!self || !self->userModel()->user())
            return std::nullopt;
        const User &user = *self->userModel()->user();
        return VpnModel::RootContext::UserInfo { user.token, user.uid, user.name };
    };
    context.selectedNode = [self]() -> std::optional<QVariantMap> {
        if (!self)
            return std::nullopt;
        return self->nodeModel()->selectedNodeMap();
    };
    vpn->setRootContext(std::move(context));
}

// The node model follows the configuration (region masking; region names in
// the language it was applied for) and a switch of language (region names in
// the new one), while the root view is mounted.
void AppRootState::followConfigAndLanguage()
{
    QPointer<AppRootState> self(this);
    if (m_configSteps.isEmpty()) {
        m_configSteps << RemoteConfig::addApplyStep(
            ConfigApplyStage::Values, QStringLiteral("region masking"), [self](const ConfigApply &) {
                if (self)
                    self->nodeModel()->setRegionMasking(RemoteConfig::regionMasking());
            });
        m_configSteps << RemoteConfig::addApplyStep(
            ConfigApplyStage::Loads, QStringLiteral("region names"), [self](const ConfigApply &apply) {
                if (self && rootNavigatorKey().currentNavigator())
                    spawnGuarded(
                        self->nodeModel()->loadRegions(false, nullptr, apply.timeout, apply.language));
            });
    }
    localeModel()->onLanguageSwitched = [self](const QString &) {
        if (self && rootNavigatorKey().currentNavigator())
            spawnGuarded(self->nodeModel()->loadRegions());
    };
}

// Remote texts refused for the session end it like any other refusal.
void AppRootState::routeSessionErrors()
{
    QPointer<AppRootState> self(this);
    localeModel()->sessionInvalidHandler = [self](std::exception_ptr error) {
        if (!self || !rootNavigatorKey().currentNavigator() || !self->userModel()->isSignedIn())
            return false;
        self->userModel()->onSessionInvalid(error);
        return true;
    };
}

void AppRootState::shareTokenWithApiCalls()
{
    // Throws when the graph was not built: API calls need the app's source.
    rootViewUserToken().follow(userModel());
}

// Number and date formats and Qt.uiLanguage follow the chosen language, not
// the machine's.
void AppRootState::followLocale()
{
    const QLocale locale = localeModel()->locale();
    if (QLocale() != locale)
        QLocale::setDefault(locale);
    if (QQmlEngine *engine = qmlEngine(this); engine && engine->uiLanguage() != locale.bcp47Name())
        engine->setUiLanguage(locale.bcp47Name());
}

void AppRootState::close()
{
    if (RootViewUserToken *token = findRootViewUserToken())
        token->leave(m_userModel);
    localeModel()->sessionInvalidHandler = {};
    localeModel()->onLanguageSwitched = {};
    for (const int step : std::exchange(m_configSteps, {}))
        RemoteConfig::removeApplyStep(step);
    if (VpnModel *vpn = registered<VpnModel>())
        vpn->setRootContext(std::nullopt);
    if (m_linkSubscription)
        disconnect(m_linkSubscription);
    m_linkSubscription = {};
    // The router empties its stacks as it goes; nothing is logged then.
    if (m_pageLog)
        disconnect(m_pageLog);
    m_pageLog = {};
    if (m_router)
        m_router->setMounted(false);
}

void AppRootState::setAppLinkSource(AppLinkSource *source)
{
    m_appLinks = source;
}

QCoro::Task<> AppRootState::listenAppLinks()
{
    if (!m_appLinks) {
        auto *source = new AppLinkSource(AppLinkSource::defaultServerName(), this);
        source->listen();
        m_appLinks = source;
    }
    if (m_linkSubscription)
        disconnect(m_linkSubscription);
    m_linkSubscription = connect(m_appLinks, &AppLinkSource::linkReceived, this, &AppRootState::onLink);
    // A second start, with or without a link, finds this window in front.
    connect(m_appLinks, &AppLinkSource::activationRequested, this, &AppRootState::bringWindowToFront,
        Qt::UniqueConnection);
    connect(m_appLinks, &AppLinkSource::linkReceived, this, &AppRootState::bringWindowToFront,
        Qt::UniqueConnection);
    connect(&routerReady(), &RouterReady::completed, this, &AppRootState::flushLinks, Qt::UniqueConnection);
    if (const auto link = m_appLinks->initialLink())
        setInitialAppLink(*link);
    co_return;
}

void AppRootState::bringWindowToFront()
{
    if (TrayController *tray = TrayController::current()) {
        tray->showWindow();
        spawnGuarded(AppLog::logToFile(QStringLiteral("Window to front")));
    }
}

void AppRootState::onLink(const QString &link)
{
    m_pendingLinks << link;
    if (routerReady().isCompleted())
        flushLinks();
}

void AppRootState::flushLinks()
{
    // In arrival order; a handler that opens another link queues it behind.
    while (!m_pendingLinks.isEmpty()) {
        const QString link = m_pendingLinks.takeFirst();
        if (m_linkHandler)
            m_linkHandler(link);
    }
}
