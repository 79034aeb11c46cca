#include "shell/pages/home_page_state.h"

#include "account/account_start_up.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/remote_config.h"
#include "connection/internet_test_config.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/remote_log_service.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/first_frame.h"
#include "platform/guarded_zone.h"
#include "platform/network_connectivity.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/channel_reset.h"
#include "shell/network/location_upsell_state.h"
#include "shell/network/network_bring_up.h"
#include "shell/network/region_choice_ui.h"
#include "shell/network/startup_hooks.h"
#include "shell/network/tray_status.h"
#include "shell/pages/connection_dialogs.h"
#include "shell/routes/root_models.h"

#include <QCoroTimer>

std::chrono::milliseconds HomePageState::accessRequestHold { 1000 };
std::chrono::milliseconds HomePageState::homePopupDelay { 300 };
std::chrono::milliseconds HomePageState::pressUserRefreshTimeout { 10000 };
std::chrono::milliseconds HomePageState::verificationWaitStep { 500 };
std::chrono::seconds HomePageState::userRefreshInterval { 300 };
std::chrono::seconds HomePageState::ranOutUserRefreshInterval { 15 };
std::chrono::seconds HomePageState::configRefreshInterval { 60 };

namespace {
std::function<void()> &trayRefresh()
{
    static std::function<void()> refresh;
    return refresh;
}

HomePageState::RouteOpener &routeOpener()
{
    static HomePageState::RouteOpener opener;
    return opener;
}

void logEvent(const QString &name, const QVariantMap &parameters = {})
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, parameters);
}

// Hands the remote-log service a message when its switch is on (absent: on).
void remoteLog(const QString &kind, const QString &message)
{
    RemoteLogService *log = ServiceRegistry::instance().find<RemoteLogService>();
    if (log && log->isEventOn(kind))
        spawnGuarded(log->send(message));
}

// The dialogs need the root navigator on screen.
bool contextMounted()
{
    Router *router = DialogHost::router();
    return router && router->isMounted();
}

QCoro::Task<> showAndForget(QString view, QObject *state)
{
    co_await DialogHost::instance().show(std::move(view), state);
}

} // namespace

HomePageState::HomePageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_vpn(ServiceRegistry::instance().find<VpnModel>())
{
    m_retryTimer.setParent(this);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &HomePageState::textsChanged);
    if (m_vpn) {
        m_vpn->registerVpnChannelHandler();
        if (m_vpn->accessCode() && *m_vpn->accessCode() != QLatin1String("0"))
            spawnGuarded(recheckAccess());
        m_lastConnected = m_vpn->connected();
        m_lastInternet = m_vpn->internetStatus();
        connect(m_vpn, &VpnModel::changed, this, &HomePageState::onVpnChanged);
        // The public address may have changed with the network.
        NetworkConnectivity::onBackOnline(this, [this] {
            if (m_vpn)
                m_vpn->scheduleIpRefresh();
        });
    }
    updateConnectionStateText();
    NetworkBringUp::bringUpRetryTimer(m_retryTimer);
    connect(
        &AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] { spawnGuarded(onAppResumed()); });
}

QString HomePageState::appName() const
{
    return LocaleModel::instance().appName();
}

QString HomePageState::statusText() const
{
    if (!m_vpn)
        return LocaleModel::instance().translate(QStringLiteral("tray_status_disconnected"));
    return trayStatusText(*m_vpn, rootModels().nodes, LocaleModel::instance());
}

void HomePageState::start()
{
    if (m_started)
        return;
    m_started = true;
    updateConnectionStateText();
    homeStartChecks();
}

void HomePageState::setTrayRefresh(std::function<void()> refresh)
{
    trayRefresh() = std::move(refresh);
}

QString HomePageState::connectLabel() const
{
    const bool up = m_vpn && m_vpn->connected();
    return LocaleModel::instance().translate(up ? QStringLiteral("disconnect") : QStringLiteral("connect"));
}

QString HomePageState::connectionStateFor(
    bool up, bool busy, bool helperMode, bool connectedState, int internetStatus)
{
    if (!up)
        return busy ? QStringLiteral("disconnecting") : QStringLiteral("disconnected");
    if (busy && !helperMode)
        return QStringLiteral("connecting"); // the extension reports up before it carries traffic
    return connectedState || internetStatus != 0 ? QStringLiteral("connected") : QStringLiteral("connecting");
}

void HomePageState::updateConnectionStateText()
{
    m_connectionState = m_vpn ? connectionStateFor(m_vpn->connected(), m_busy, m_vpn->helperMode(),
                            m_vpn->isConnectedState(), m_vpn->internetStatus())
                              : connectionStateFor(false, m_busy, true, false, 0);
    Q_EMIT textsChanged();
}

void HomePageState::setRouteOpener(RouteOpener opener)
{
    routeOpener() = std::move(opener);
}

void HomePageState::pressConnection()
{
    spawnGuarded(toggleConnection());
}

QCoro::Task<> HomePageState::toggleConnection(UserModel *user)
{
    QPointer<HomePageState> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    m_connectionState
        = m_vpn && m_vpn->connected() ? QStringLiteral("disconnecting") : QStringLiteral("connecting");
    Q_EMIT textsChanged();
    QCoro::Task<> press = runPress(QPointer<UserModel>(user));
    try {
        co_await std::move(press);
    } catch (...) {
        // A failed press ends quietly; the control is free again below.
    }
    if (!self)
        co_return;
    m_busy = false;
    updateConnectionStateText();
    // This desktop has no haptic feedback to give here.
    m_lastTapAt = Clock::now();
}

QCoro::Task<> HomePageState::runPress(QPointer<UserModel> userOption)
{
    QPointer<HomePageState> self(this);
    QPointer<VpnModel> vpn = m_vpn;
    if (!vpn)
        co_return;
    if (vpn->connected()) {
        logEvent(QStringLiteral("connection_click"), { { QStringLiteral("type"), QStringLiteral("off") } });
        co_await vpn->disconnect();
        logEvent(QStringLiteral("connection_off"));
        co_return;
    }
    logEvent(QStringLiteral("connection_click"), { { QStringLiteral("type"), QStringLiteral("on") } });
    QPointer<UserModel> user = userOption ? userOption : rootModels().user;
    QPointer<NodeModel> nodes = rootModels().nodes;
    const std::optional<NodeSelection> selection = nodes ? nodes->selection : std::nullopt;
    const NodePtr node = selection ? selection->selected : NodePtr();
    const bool signedIn = user && user->isSignedIn();

    if (signedIn) {
        UserRefreshOptions options;
        options.timeout = pressUserRefreshTimeout;
        options.used = true;
        if (node && (node->name || node->type))
            options.node = node->name.value_or(QString()) + QLatin1Char('|') + node->type.value_or(QString());
        QCoro::Task<> refresh = user->refreshUser(options);
        co_await std::move(refresh);
        if (!self || !vpn)
            co_return;
    }
    // Without a ready host the plan cannot be known: the check waits for one.
    if (appContextReady() && (!user || planUsedUp(*user))) {
        if (contextMounted())
            showPlanExpiredDialog(signedIn);
        logEvent(QStringLiteral("connection_cancel"),
            { { QStringLiteral("type"), QStringLiteral("plan expired") } });
        co_return;
    }
    if (!node) {
        if (contextMounted())
            showNoLocationDialog();
        logEvent(QStringLiteral("connection_cancel"),
            { { QStringLiteral("type"), QStringLiteral("invalid node") } });
        co_return;
    }

    // Started together; their channel steps meet on the controller's locks.
    QCoro::Task<> token = vpn->sendToken();
    QCoro::Task<> nodeParams = vpn->applyNode();
    QCoro::Task<> routing = vpn->applyRoutingMode();
    std::exception_ptr failure;
    QCoro::Task<> *started[] = { &token, &nodeParams, &routing };
    for (QCoro::Task<> *task : started) {
        try {
            co_await std::move(*task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!self || !vpn)
        co_return;

    const std::optional<QString> result = co_await vpn->connect();
    if (!self || !vpn)
        co_return;
    if (result && *result != QLatin1String("0")) {
        showConnectionErrorDialog();
        co_return;
    }
    logEvent(QStringLiteral("connection_on"));
    if (InternetTestConfig::disconnectOnTestFailure()) {
        // The verification decides: it ends at 1 or -1, or with the tunnel down.
        while (vpn && vpn->connected() && vpn->internetStatus() == 0) {
            co_await QCoro::sleepFor(verificationWaitStep);
            if (!self)
                co_return;
        }
        if (!vpn)
            co_return;
    }
    if (vpn->isConnectedState()) {
        if (!appContextReady()) {
            BringUpOptions silent;
            silent.silent = true;
            spawnGuarded(NetworkBringUp::bringUpNetwork(silent));
        }
        // The top-sites panel follows once the menus can name it.
        remoteLog(QStringLiteral("vpn_connect_success"), QStringLiteral("VPN Connected"));
    } else {
        showConnectionErrorDialog();
        remoteLog(QStringLiteral("vpn_connect_fail"), QStringLiteral("VPN connection failed"));
    }
}

void HomePageState::showConnectionErrorDialog()
{
    if (!contextMounted())
        return;
    const QString code = m_vpn && m_vpn->lastError() ? *m_vpn->lastError() : QStringLiteral("N/A");
    spawnGuarded(showAndForget(QStringLiteral("PopupDialog"), connectionErrorDialog(code)));
}

void HomePageState::showNoLocationDialog()
{
    spawnGuarded([]() -> QCoro::Task<> {
        QString view = QStringLiteral("PopupDialog");
        const QVariant result = co_await DialogHost::instance().show(std::move(view), noLocationDialog());
        if (result.metaType() != QMetaType::fromType<bool>() || !result.toBool())
            co_return;
        QPointer<UserModel> user = rootModels().user;
        const QString type = user && user->user() ? user->user()->type : QString();
        const QVariantMap arguments { { QStringLiteral("type"), type } };
        if (routeOpener()) {
            routeOpener()(QStringLiteral("nodes"), arguments);
            co_return;
        }
        Router *router = DialogHost::router();
        if (router && router->isMounted())
            router->goNamed(QStringLiteral("nodes"), arguments);
    }());
}

void HomePageState::showPlanExpiredDialog(bool signedIn)
{
    spawnGuarded([](bool signedIn) -> QCoro::Task<> {
        QString view = QStringLiteral("LocationUpsellDialog");
        const QVariant result
            = co_await DialogHost::instance().show(std::move(view), planExpiredDialog(signedIn));
        openUpsellTarget(result, {});
    }(signedIn));
}

QCoro::Task<> HomePageState::recheckAccess()
{
    QPointer<HomePageState> self(this);
    QPointer<VpnModel> vpn = m_vpn;
    if (!vpn)
        co_return;
    co_await vpn->requestAccess();
    if (self)
        showAccessErrorIfNeeded();
}

void HomePageState::showAccessErrorIfNeeded()
{
    if (!contextMounted() || !m_vpn)
        return;
    const std::optional<QString> code = m_vpn->accessCode();
    if (!code || *code == QLatin1String("0"))
        return;
    spawnGuarded(showAndForget(QStringLiteral("PopupDialog"), vpnAccessErrorDialog(*code)));
}

void HomePageState::onVpnChanged()
{
    if (!m_vpn)
        return;
    // The status text also follows the running checks and the region, so it
    // is re-read on every change; the tray is rebuilt only when its state moved.
    if (m_vpn->connected() != m_lastConnected || m_vpn->internetStatus() != m_lastInternet) {
        m_lastConnected = m_vpn->connected();
        m_lastInternet = m_vpn->internetStatus();
        if (trayRefresh())
            trayRefresh()();
    }
    updateConnectionStateText();
}

QCoro::Task<> HomePageState::onAppResumed()
{
    QPointer<HomePageState> self(this);
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    StartupHooks &hooks = startupHooks();
    bool fromFullScreenAd = false;
    try {
        fromFullScreenAd
            = prefs && prefs->getBool(QStringLiteral("lastInterstitialAdOpened")).value_or(false);
    } catch (...) { }
    if (!fromFullScreenAd) {
        if (hooks.showAdForPlacement)
            hooks.showAdForPlacement(QStringLiteral("wakeup"));
    } else if (prefs) {
        spawnGuarded(prefs->setBool(QStringLiteral("lastInterstitialAdOpened"), false));
    }
    if (prefs)
        spawnGuarded(prefs->setString(QStringLiteral("appLaunchTime"), isoUtcText(Clock::now())));

    QPointer<VpnModel> vpn = m_vpn;
    if (vpn) {
        QCoro::Task<bool> status = vpn->refreshStatus(true, std::nullopt, true);
        if (!usesTunnelHelper()) {
            const bool connected = co_await std::move(status);
            if (!self)
                co_return;
            if (!connected && !m_accessRequested && vpn) {
                m_accessRequested = true;
                co_await vpn->requestAccess();
                if (!self)
                    co_return;
                QTimer::singleShot(accessRequestHold, this, [this] { m_accessRequested = false; });
            }
        } else {
            spawnGuarded(
                [](QCoro::Task<bool> task) -> QCoro::Task<> { co_await std::move(task); }(std::move(status)));
        }
    }

    const bool popupShown = m_homePopupShown;
    const bool wasReady = appContextReady();
    if (!wasReady) {
        BringUpOptions silent;
        silent.silent = true;
        co_await NetworkBringUp::bringUpNetwork(silent);
    }
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("app_open"), {});
    if (!self)
        co_return;

    if (wasReady) {
        QPointer<UserModel> user = rootModels().user;
        if (vpn && vpn->connected() && planRanOut(user))
            spawnGuarded(vpn->disconnect());
        if (user && user->isSignedIn() && hooks.refreshUser) {
            const auto interval = planRanOut(user) ? ranOutUserRefreshInterval : userRefreshInterval;
            std::function<void(std::exception_ptr)> noHandler;
            QCoro::Task<> refresh = hooks.refreshUser(*user, std::nullopt, interval, std::move(noHandler));
            co_await std::move(refresh);
        }
        RemoteConfig::FetchOptions options;
        options.interval = configRefreshInterval;
        co_await RemoteConfig::fetchRemoteConfig(options);
        if (!self)
            co_return;
    }

    if (!popupShown && m_router && m_router->location() == QLatin1String("/") && hooks.showHomePopup) {
        co_await QCoro::sleepFor(homePopupDelay);
        if (!self)
            co_return;
        m_homePopupShown = true;
        hooks.showHomePopup();
    }
    NetworkBringUp::checkHosts();
    NetworkBringUp::bringUpRetryTimer(m_retryTimer);
}

void HomePageState::startAfterFrame(QQuickWindow *window)
{
    if (m_started)
        return;
    if (!window) {
        QTimer::singleShot(0, this, &HomePageState::start);
        return;
    }
    afterNextFrame(window, this, [this] { start(); });
}
