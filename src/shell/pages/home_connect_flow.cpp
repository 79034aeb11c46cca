/*
 * Turns taps on the connect control into connects and disconnects of the VPN. connectTap decides
 * whether the user may connect, toggleConnection admits one press at a time through m_busy, and
 * runPress does the work: a disconnect when the tunnel is up, else the user refresh, the plan and
 * node checks, the channel steps and the connect. Failures thrown inside a press stop at
 * toggleConnection, so m_busy is released and pressEnded follows. Dialogs that lead to another
 * route run detached from the press and do not hold it up.
 */
#include "shell/pages/home_connect_flow.h"

#include "account/account_start_up.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "connection/internet_test_config.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "content/ad_placement_shower.h"
#include "core/analytics_service.h"
#include "core/prefs_store.h"
#include "core/remote_log_service.h"
#include "core/user_traffic.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/location_upsell_state.h"
#include "shell/network/network_bring_up.h"
#include "shell/pages/connection_dialogs.h"
#include "shell/pages/home_surroundings.h"
#include "shell/pages/plan_status_card_state.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"

#include <QCoroTimer>

std::chrono::milliseconds HomeConnectFlow::pressUserRefreshTimeout { 10000 };
std::chrono::milliseconds HomeConnectFlow::verificationWaitStep { 500 };
std::chrono::milliseconds HomeConnectFlow::connectDebounce { 100 };

namespace {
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
} // namespace

HomeConnectFlow::HomeConnectFlow(
    Router *router, VpnModel *vpn, AdPlacementShower &ads, HomeSurroundings &surroundings, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_vpn(vpn)
    , m_ads(ads)
    , m_surroundings(surroundings)
    , m_lastToggleAt(Clock::now())
{ }

QCoro::Task<> HomeConnectFlow::connectTap(UserModel *userOption)
{
    const ResumeGuard self(this);
    QPointer<UserModel> user = userOption ? userOption : rootModels().user.data();
    const bool hasRecord = user && user->user();
    // Less than one full second of plan time counts as none.
    const bool hasTime = hasRecord && user->timeLeft() >= std::chrono::seconds(1);
    // A signed-in user passes without a look at time or traffic, since runPress refreshes the
    // account and checks the plan itself. A guest needs both time and traffic left.
    const bool mayConnect = (user && user->isSignedIn()) || (hasTime && !trafficUsedUp(user->user()));
    if (mayConnect) {
        // Busy is tested here as well as in toggleConnection, because an ignored tap would
        // otherwise still show the ad below. The window counts from the end of the last toggle: a
        // tap 80 ms after it is dropped, one after 101 ms goes through.
        if (m_busy || m_lastToggleAt.msecsTo(Clock::now()) <= connectDebounce.count())
            co_return;
        co_await toggleConnection(user);
        if (!self)
            co_return;
        m_ads.showAd(QStringLiteral("connect"));
        co_return;
    }
    // Without time the trial is offered. What remains below is a guest who has time left but has
    // used up the traffic, and who is asked for an account.
    if (!hasTime) {
        Q_EMIT guestOfferWanted();
        co_return;
    }
    co_await showAccountRequiredDialog(m_router);
}

QCoro::Task<> HomeConnectFlow::toggleConnection(UserModel *user)
{
    const ResumeGuard self(this);
    if (m_busy)
        co_return;
    // Set before the first suspension, so a second press arriving during the awaits finds it and
    // returns.
    m_busy = true;
    // The text follows the tunnel's state before the press, which is the state runPress acts on.
    Q_EMIT pressBegan(
        m_vpn && m_vpn->connected() ? QStringLiteral("disconnecting") : QStringLiteral("connecting"));
    QCoro::Task<> press = runPress(QPointer<UserModel>(user));
    try {
        co_await std::move(press);
        if (!self)
            co_return;
    } catch (...) {
        // A failed press ends quietly; the control is free again below.
    }
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT pressEnded();
    // This desktop has no haptic feedback to give here.
    m_lastTapAt = Clock::now();
    m_lastToggleAt = m_lastTapAt;
}

QCoro::Task<> HomeConnectFlow::runPress(QPointer<UserModel> userOption)
{
    const ResumeGuard self(this);
    // A weak local copy, tested again after the awaits because the model can go while a step is
    // running.
    QPointer<VpnModel> vpn = m_vpn;
    if (!vpn)
        co_return;
    if (vpn->connected()) {
        logEvent(QStringLiteral("connection_click"), { { QStringLiteral("type"), QStringLiteral("off") } });
        co_await vpn->disconnect();
        if (!self)
            co_return;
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
        // Name and type are joined with a bar and a missing part stays empty: name "A" and type
        // "free" give "A|free", and a type alone gives "|free". A node with neither sends no node
        // option.
        if (node && (node->name || node->type))
            options.node = node->name.value_or(QString()) + QLatin1Char('|') + node->type.value_or(QString());
        QCoro::Task<> refresh = user->refreshUser(options);
        co_await std::move(refresh);
        if (!self || !vpn)
            co_return;
    }
    // Without a ready host the plan cannot be known: the check waits for one.
    if (appContextReady() && (!user || planUsedUp(*user))) {
        if (dialogContextMounted())
            showPlanExpiredDialog(signedIn);
        logEvent(QStringLiteral("connection_cancel"),
            { { QStringLiteral("type"), QStringLiteral("plan expired") } });
        co_return;
    }
    if (!node) {
        if (dialogContextMounted())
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
    // All three tasks are already running, so a failure must not end the loop: the others are
    // awaited too, and none is still at work when the press ends. The first failure in array order
    // is kept, even if a later entry failed sooner.
    for (QCoro::Task<> *task : started) {
        try {
            co_await std::move(*task);
            if (!self)
                co_return;
        } catch (...) {
            if (!self)
                co_return;
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Ends in the catch of toggleConnection, so connect() is not reached and no error dialog is
    // shown.
    if (failure)
        std::rethrow_exception(failure);
    if (!self || !vpn)
        co_return;

    const std::optional<QString> result = co_await vpn->connect();
    if (!self || !vpn)
        co_return;
    // Only a code other than "0" fails here. No result at all goes on to the connected-state check
    // further down.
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
    // Asked last because the tunnel may have dropped since connect() returned, for instance during
    // the verification wait; that ends in the error dialog too.
    if (vpn->isConnectedState()) {
        if (!appContextReady()) {
            BringUpOptions silent;
            silent.silent = true;
            spawnGuarded(NetworkBringUp::bringUpNetwork(silent));
        }
        remoteLog(QStringLiteral("vpn_connect_success"), QStringLiteral("VPN Connected"));
        if (topSitesFollowConnect()) {
            logEvent(QStringLiteral("topSites"));
            m_surroundings.showTopSitesPopup();
        }
    } else {
        showConnectionErrorDialog();
        remoteLog(QStringLiteral("vpn_connect_fail"), QStringLiteral("VPN connection failed"));
    }
}

void HomeConnectFlow::showConnectionErrorDialog()
{
    if (!dialogContextMounted())
        return;
    // "N/A" stands in when the model is gone or holds no error, so the dialog always has a code to
    // show.
    const QString code = m_vpn && m_vpn->lastError() ? *m_vpn->lastError() : QStringLiteral("N/A");
    showDialogAndForget(QStringLiteral("PopupDialog"), connectionErrorDialog(code));
}

void HomeConnectFlow::showNoLocationDialog()
{
    // The lambda captures nothing and reads the shared models after the answer, so the dialog can
    // outlive this flow.
    spawnGuarded([]() -> QCoro::Task<> {
        QString view = QStringLiteral("PopupDialog");
        const QVariant result = co_await DialogHost::instance().show(std::move(view), noLocationDialog());
        // Only a real true opens the node list; the type test keeps a non-empty string from
        // passing as one.
        if (result.metaType() != QMetaType::fromType<bool>() || !result.toBool())
            co_return;
        QPointer<UserModel> user = rootModels().user;
        const QString type = user && user->user() ? user->user()->type : QString();
        const QVariantMap arguments { { QStringLiteral("type"), type } };
        OpenRouteOptions options;
        options.params = arguments;
        options.go = true;
        openRoute(QStringLiteral("nodes"), rootRouteContext(), options);
    }());
}

void HomeConnectFlow::showPlanExpiredDialog(bool signedIn)
{
    // signedIn is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures would vanish with the temporary lambda at its first suspension.
    spawnGuarded([](bool signedIn) -> QCoro::Task<> {
        QString view = QStringLiteral("LocationUpsellDialog");
        const QVariant result
            = co_await DialogHost::instance().show(std::move(view), planExpiredDialog(signedIn));
        openUpsellTarget(rootRouteContext(), result);
    }(signedIn));
}

bool HomeConnectFlow::topSitesFollowConnect() const
{
    // The sibling theme lists its routes in the bottom bar and the others in the side menu, so the
    // popup follows whichever menu the user sees.
    const QVariantList menu
        = remoteMenu(currentTheme()->isSibling() ? RemoteMenu::BottomNav : RemoteMenu::Side);
    if (!menuHasTopSites(menu) || !dialogContextMounted())
        return false;
    std::optional<bool> show;
    try {
        if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
            show = prefs->getBool(QStringLiteral("showSitesOnConnect"));
    } catch (...) {
        // Another type counts as unset.
    }
    // Only a stored false turns the popup off; with no store or no value it is shown.
    return show.value_or(true);
}
