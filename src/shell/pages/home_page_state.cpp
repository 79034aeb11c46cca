#include "shell/pages/home_page_state.h"

#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/remote_config.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/first_frame.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/network/channel_reset.h"
#include "shell/network/network_bring_up.h"
#include "shell/network/startup_hooks.h"
#include "shell/network/tray_status.h"
#include "shell/routes/root_models.h"

#include <QCoroTimer>

std::chrono::milliseconds HomePageState::accessRequestHold { 1000 };
std::chrono::milliseconds HomePageState::homePopupDelay { 300 };
std::chrono::seconds HomePageState::userRefreshInterval { 300 };
std::chrono::seconds HomePageState::ranOutUserRefreshInterval { 15 };
std::chrono::seconds HomePageState::configRefreshInterval { 60 };

namespace {
std::function<void()> &trayRefresh()
{
    static std::function<void()> refresh;
    return refresh;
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
            spawnGuarded(m_vpn->requestAccess());
        m_lastConnected = m_vpn->connected();
        m_lastInternet = m_vpn->internetStatus();
        connect(m_vpn, &VpnModel::changed, this, &HomePageState::onVpnChanged);
    }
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
    homeStartChecks();
}

void HomePageState::setTrayRefresh(std::function<void()> refresh)
{
    trayRefresh() = std::move(refresh);
}

QString HomePageState::connectionState() const
{
    return m_vpn && m_vpn->isConnectedState() ? QStringLiteral("connected") : QStringLiteral("disconnected");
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
    Q_EMIT textsChanged();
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
