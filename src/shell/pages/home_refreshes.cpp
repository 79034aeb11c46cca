/*
 * Runs the refresh work the home page needs, from two entry points that share the user and tunnel
 * models. onAppResumed is one long coroutine that goes through ad, tunnel, network, user,
 * configuration and popup in that order, because later steps read state the earlier ones settle.
 * refreshTick is the light periodic version and starts its work without waiting for it. The page
 * can be destroyed during a wait, so the coroutine tests its ResumeGuard after awaiting and before
 * touching members again.
 */
#include "shell/pages/home_refreshes.h"

#include "account/account_start_up.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/remote_config.h"
#include "connection/vpn_model.h"
#include "content/ad_placement_shower.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/network/network_bring_up.h"
#include "shell/pages/home_access_check.h"
#include "shell/pages/home_notices.h"
#include "shell/routes/root_models.h"

#include <QCoroTimer>

std::chrono::seconds HomeRefreshes::configRefreshInterval { 60 };
std::chrono::milliseconds HomeRefreshes::homePopupDelay { 300 };
std::chrono::milliseconds HomeRefreshes::refreshInterval { 60000 };
// Handed to the user model on each tick. With the defaults it is five times the tick period (300 s
// against 60000 ms), so ticks come more often than the user refresh is wanted.
std::chrono::seconds HomeRefreshes::userRefreshMinInterval { 300 };

HomeRefreshes::HomeRefreshes(Router *router, VpnModel *vpn, AdPlacementShower &ads, HomeAccessCheck &access,
    HomeNotices &notices, QTimer &retryTimer, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_vpn(vpn)
    , m_ads(ads)
    , m_access(access)
    , m_notices(notices)
    , m_retryTimer(retryTimer)
{
    // The timer is a member with a QObject parent, so it follows this object to another thread.
    // Members are destroyed before the QObject base deletes its children, so the timer is not
    // deleted twice.
    m_refreshTimer.setParent(this);
    connect(&m_refreshTimer, &QTimer::timeout, this, &HomeRefreshes::refreshTick);
}

void HomeRefreshes::startRefreshTimer()
{
    m_refreshTimer.stop();
    // The interval is read here, so a changed refreshInterval takes effect at the next start, not
    // on a running timer.
    m_refreshTimer.start(refreshInterval);
}

void HomeRefreshes::refreshTick()
{
    UserModel *user = rootModels().user;
    if (user && user->isSignedIn()) {
        // The model's own handling: a refused session ends with its dialog.
        UserRefreshOptions options;
        options.interval = userRefreshMinInterval;
        spawnGuarded(user->refreshUser(options));
    }
    // The pointer is passed as a coroutine parameter and not captured: parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda.
    if (m_vpn)
        spawnGuarded([](QPointer<VpnModel> vpn) -> QCoro::Task<> {
            if (vpn)
                co_await vpn->refreshStatus(true);
        }(m_vpn));
}

QCoro::Task<> HomeRefreshes::onAppResumed()
{
    const ResumeGuard self(this);
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    // Stays false when there is no store or the read throws, so the return then counts as an
    // ordinary one and shows the wake-up ad.
    bool fromFullScreenAd = false;
    try {
        fromFullScreenAd
            = prefs && prefs->getBool(QStringLiteral("lastInterstitialAdOpened")).value_or(false);
    } catch (...) { }
    if (!fromFullScreenAd) {
        m_ads.showAd(QStringLiteral("wakeup"));
    } else if (prefs) {
        // The flag covers a single return: it is cleared here, so the next return shows the
        // wake-up ad unless the flag is set again.
        spawnGuarded(prefs->setBool(QStringLiteral("lastInterstitialAdOpened"), false));
    }
    if (prefs)
        spawnGuarded(prefs->setString(QStringLiteral("appLaunchTime"), isoUtcText(Clock::now())));

    QPointer<VpnModel> vpn = m_vpn;
    if (vpn) {
        // QCoro tasks start running when called, so the status request is already under way before
        // either branch decides whether to wait for it.
        QCoro::Task<bool> status = vpn->refreshStatus(true, std::nullopt, true);
        // Without the tunnel helper the result is needed now, since a tunnel found down leads to
        // the access request. With the helper the resume goes on at once and the result is
        // dropped.
        if (!usesTunnelHelper()) {
            const bool connected = co_await std::move(status);
            if (!self)
                co_return;
            if (!connected) {
                co_await m_access.requestOnReturn();
                if (!self)
                    co_return;
            }
        } else {
            spawnGuarded(
                [](QCoro::Task<bool> task) -> QCoro::Task<> { co_await std::move(task); }(std::move(status)));
        }
    }

    // Both values are sampled before the bring-up can change them. A popup already open at this
    // point rules out a new one below, even if it closes meanwhile.
    const bool popupShown = m_notices.homePopupOpen();
    const bool wasReady = appContextReady();
    if (!wasReady) {
        BringUpOptions silent;
        silent.silent = true;
        co_await NetworkBringUp::bringUpNetwork(silent);
        if (!self)
            co_return;
    }
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("app_open"), {});
    if (!self)
        co_return;

    // Tests the state from before the bring-up: when the network had to be brought up in this same
    // return, the user and configuration refreshes are skipped.
    if (wasReady) {
        QPointer<UserModel> user = rootModels().user;
        if (user) {
            QCoro::Task<> refresh = refreshUserOnResume(*user, vpn);
            co_await std::move(refresh);
            if (!self)
                co_return;
        } else if (vpn && vpn->connected()) {
            // No user has no plan time.
            spawnGuarded(vpn->disconnect());
        }
        RemoteConfig::FetchOptions options;
        options.interval = configRefreshInterval;
        co_await RemoteConfig::fetchRemoteConfig(options);
        if (!self)
            co_return;
        // The check-in counters are asked again once the server's refetch time has passed.
        const std::optional<QDateTime> &checkInDue = UserModel::nextCheckInStatusTime();
        // The user is tested again because it is a QPointer and the model may have gone during the
        // waits above. An unset time means no refetch is due.
        if (user && checkInDue && *checkInDue <= Clock::now())
            user->refreshCheckInStatus();
    }

    if (!popupShown && m_router && m_router->location() == QLatin1String("/")) {
        co_await QCoro::sleepFor(homePopupDelay);
        if (!self)
            co_return;
        // Asked again because another path may have opened the popup during the 300 ms wait.
        if (!m_notices.homePopupOpen())
            spawnGuarded(m_notices.showHomePopup());
    }
    NetworkBringUp::checkHosts();
    NetworkBringUp::bringUpRetryTimer(m_retryTimer);
}
