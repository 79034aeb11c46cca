/*
 * Turns the tunnel, user, locale and theme models into the texts, pictures and flags the home page
 * shows, and wires up the helper objects that do the longer work. Changes of the VPN model arrive
 * in onVpnChanged, which compares them with the last seen values, starts or stops the refreshes
 * and recomputes the state key that the status text and ring are built from. Almost every property
 * shares the textsChanged signal, so one emit makes the view read them all again. The constructor
 * does the wiring, and start(), which runs once, brings the notices and checks that wait for the
 * first frame.
 */
#include "shell/pages/home_page_state.h"

#include "account/account_start_up.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "connection/internet_test_config.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "content/ad_placement_shower.h"
#include "content/in_app_messages.h"
#include "content/link_opener.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/remote_log_service.h"
#include "core/secure_storage.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/first_frame.h"
#include "platform/guarded_zone.h"
#include "platform/network_connectivity.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/channel_reset.h"
#include "shell/network/location_upsell_state.h"
#include "shell/network/network_bring_up.h"
#include "shell/network/region_choice_ui.h"
#include "shell/network/tray_status.h"
#include "shell/network/update_checker.h"
#include "shell/page/page_tour.h"
#include "shell/pages/connect_ring_look.h"
#include "shell/pages/connection_dialogs.h"
#include "shell/pages/guest_mode_offer.h"
#include "shell/pages/home_access_check.h"
#include "shell/pages/home_connect_flow.h"
#include "shell/pages/home_footer_pick.h"
#include "shell/pages/home_notices.h"
#include "shell/pages/home_refreshes.h"
#include "shell/pages/home_surroundings.h"
#include "shell/pages/plan_status_card_state.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/themed_assets.h"

#include <QCoroTimer>

// The order matters: onVpnChanged and updateConnectionStateText use the connect flow and the
// refreshes, and the refreshes take references to the access check and the notices, so these are
// made before the VPN model is listened to. The VPN model may be absent, hence the null tests
// throughout.
HomePageState::HomePageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_surroundings(ServiceRegistry::instance().get<HomeSurroundings>())
    , m_router(router)
    , m_vpn(ServiceRegistry::instance().find<VpnModel>())
    , m_ads(ServiceRegistry::instance().get<AdPlacementShower>())
    , m_updates(ServiceRegistry::instance().get<UpdateChecker>())
{
    // The timer is a member, so it is destroyed before the QObject base deletes its children and
    // takes itself off the list; having a parent does not delete it twice.
    m_retryTimer.setParent(this);
    m_connect = new HomeConnectFlow(m_router, m_vpn, m_ads, m_surroundings, this);
    // During a press the flow's own state key replaces the computed one; pressEnded computes it
    // from the tunnel again.
    connect(m_connect, &HomeConnectFlow::pressBegan, this, [this](const QString &stateText) {
        m_connectionState = stateText;
        Q_EMIT textsChanged();
    });
    connect(m_connect, &HomeConnectFlow::pressEnded, this, &HomePageState::updateConnectionStateText);
    connect(m_connect, &HomeConnectFlow::guestOfferWanted, this,
        [this] { spawnGuarded(GuestModeOffer::of(*this).offerGuestMode(true)); });
    m_access = new HomeAccessCheck(m_vpn, this);
    m_notices = new HomeNotices(m_router, this);
    connect(m_notices, &HomeNotices::textsChanged, this, &HomePageState::textsChanged);
    connect(m_notices, &HomeNotices::snackRequested, this, &HomePageState::snackRequested);
    connect(m_notices, &HomeNotices::homePopupOpened, this, &HomePageState::homePopupOpened);
    m_refreshes = new HomeRefreshes(m_router, m_vpn, m_ads, *m_access, *m_notices, m_retryTimer, this);
    m_themeSibling = currentTheme()->isSibling();
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &HomePageState::textsChanged);
    if (m_vpn) {
        // Listening first: a change the channel handler or the access retry
        // brings is heard.
        connect(m_vpn, &VpnModel::changed, this, &HomePageState::onVpnChanged);
        NetworkConnectivity::onChanged(this, [this](bool hasNetwork) { onConnectivityChanged(hasNetwork); });
        m_vpn->registerVpnChannelHandler();
        // Rechecks only when an access code is present and differs from "0".
        if (m_vpn->accessCode() && *m_vpn->accessCode() != QLatin1String("0"))
            spawnGuarded(m_access->recheck());
        // The starting point onVpnChanged compares against. A tunnel already up at this moment
        // causes no difference later, which is why the refresh timer is started separately below.
        m_lastConnected = m_vpn->connected();
        m_lastInternet = m_vpn->internetStatus();
    }
    // The picture comes first because updateConnectionImage emits nothing itself; the textsChanged
    // of the next call covers both.
    updateConnectionImage();
    updateConnectionStateText();
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this,
        [this] { spawnGuarded(m_refreshes->onAppResumed()); });
    if (m_vpn && m_vpn->isConnectedState())
        m_refreshes->startRefreshTimer();
    NetworkBringUp::bringUpRetryTimer(m_retryTimer);
    if (UserModel *user = rootModels().user) {
        // A change of the user can mean another plan, so the selected node is checked against it
        // again.
        connect(user, &UserModel::changed, this, [this] {
            Q_EMIT textsChanged();
            checkSelection();
            showPageTour(QStringLiteral("home"));
        });
    }
    connect(
        &LocaleModel::instance(), &LocaleModel::changed, this, [] { showPageTour(QStringLiteral("home")); });
    checkSelection();
    showPageTour(QStringLiteral("home"));
    m_planCard = new PlanStatusCardState(m_router, nullptr, this);
    m_footer = new HomeFooterPick(this);
    connect(m_footer, &HomeFooterPick::changed, this, &HomePageState::footerChanged);
    // Loaded ads and a new language reach the page through the locale.
    connect(&LocaleModel::instance(), &LocaleModel::changed, m_footer, &HomeFooterPick::repick);
    // The first pick is made after changed is connected, so its result is passed on as
    // footerChanged.
    m_footer->repick();
}

QVariant HomePageState::footerPick() const
{
    return m_footer->pick();
}

bool HomePageState::hasFooterAd() const
{
    return m_footer->hasAd();
}

bool HomePageState::footerAnchored() const
{
    return m_footer->anchored();
}

void HomePageState::pickFooterAd()
{
    m_footer->repick();
}

QString HomePageState::noticeBarText() const
{
    return m_notices->noticeBarText();
}

void HomePageState::noticeBarTap()
{
    m_notices->noticeBarTap();
}

// Asks for a fresh public address when a network appears while the tunnel is down. The first
// usable network is special: if an address is already known, it is kept and nothing is scheduled.
// Reports without a network are ignored and do not use up that first time.
void HomePageState::onConnectivityChanged(bool hasNetwork)
{
    if (!hasNetwork || !m_vpn)
        return;
    if (!m_networkSeen) {
        m_networkSeen = true;
        // The address found at start-up still holds.
        if (!m_vpn->freshIp().isEmpty())
            return;
    }
    // The public address may have changed with the network; the controller
    // keeps at most one refresh waiting.
    if (!m_vpn->connected())
        m_vpn->scheduleIpRefresh();
}

Router *HomePageState::router() const
{
    return m_router;
}

QString HomePageState::appName() const
{
    return LocaleModel::instance().appName();
}

QString HomePageState::statusText() const
{
    // Keys go from the most specific to the plainest. With the state "connected" and global
    // routing the last two are "connected_global" and "connected". Without a VPN model only the
    // plain state remains.
    QStringList keys;
    if (m_vpn) {
        keys << m_connectionState + QLatin1Char('_') + m_vpn->modeKey()
             << m_connectionState + QLatin1Char('_')
                + (m_shownGlobalMode ? QStringLiteral("global") : QStringLiteral("split"));
    }
    keys << m_connectionState;
    return LocaleModel::instance().translateFirst(keys);
}

bool HomePageState::showInternetWarning() const
{
    // A negative status on a tunnel that is up means the internet could not be verified. Where the
    // config disconnects on a failed test there is no warning; onVpnChanged shows an error dialog
    // once the tunnel has dropped.
    return m_lastConnected && m_lastInternet < 0 && !InternetTestConfig::disconnectOnTestFailure();
}

QString HomePageState::internetWarningText() const
{
    return LocaleModel::instance().translate(QStringLiteral("internet_unverified"));
}

QVariantMap HomePageState::ring() const
{
    // Built from the last seen values and not from the model, so the ring agrees with the status
    // text and also follows showStateForPreview.
    return connectRingLook(sibling(), m_connectionState, m_lastConnected, m_shownGlobalMode).toMap();
}

bool HomePageState::sibling() const
{
    return currentTheme()->isSibling();
}

// A missing user model counts as signed out, so the button is shown.
bool HomePageState::signInVisible() const
{
    UserModel *user = rootModels().user;
    return !user || !user->isSignedIn();
}

QString HomePageState::signInGlyph() const
{
    UserModel *user = rootModels().user;
    return homeIconGlyph(user && user->user() ? 0xE491 : 0xE496);
}

QString HomePageState::signInTooltip() const
{
    return LocaleModel::instance().translate(QStringLiteral("login"));
}

QString HomePageState::fallbackImageGlyph() const
{
    return homeIconGlyph(0xE4E3);
}

QString HomePageState::warningGlyph() const
{
    return homeIconGlyph(0xE5B5);
}

// Takes the remote menu's entries and adds what the view needs to draw them. Each returned item
// has a glyph, a color and a badge key, even when the value is empty, so the view need not test
// for missing ones.
QVariantList HomePageState::homeActions() const
{
    UserModel *user = rootModels().user;
    const int unread = user ? InAppMessages::of(*user).unreadCount() : 0;
    QVariantList out;
    for (const QVariant &entry : remoteMenu(RemoteMenu::HomeActions)) {
        QVariantMap item = entry.toMap();
        // An entry that is not a map converts to an empty one and is dropped.
        if (item.isEmpty())
            continue;
        const QVariant icon = item.value(QStringLiteral("icon"));
        item.insert(QStringLiteral("glyph"), icon.isValid() ? menuIconGlyph(icon.toInt()) : QString());
        if (!item.value(QStringLiteral("color")).canConvert<QColor>())
            item.insert(QStringLiteral("color"), QColor());
        const bool inbox = item.value(QStringLiteral("route")).toString() == QLatin1String("inAppMessage");
        // Only the inbox entry carries a badge: 3 unread messages give "3", none give an empty
        // string.
        item.insert(QStringLiteral("badge"), inbox && unread > 0 ? QString::number(unread) : QString());
        out << item;
    }
    return out;
}

void HomePageState::homeActionTap(const QVariantMap &item)
{
    openRoute(item.value(QStringLiteral("route")).toString(), m_router);
}

void HomePageState::openMenu()
{
    openRoute(QStringLiteral("menu"), rootRouteContext());
}

void HomePageState::signInTap()
{
    UserModel *user = rootModels().user;
    // Less than one second left is treated like no time at all, so such a user gets the offer and
    // not the status dialog.
    if (!user || !user->user() || user->timeLeft() < std::chrono::seconds(1)) {
        spawnGuarded(GuestModeOffer::of(*this).offerGuestMode(false));
        return;
    }
    spawnGuarded(GuestModeOffer::of(*this).showGuestStatusDialog());
}

void HomePageState::onConnectTap()
{
    spawnGuarded(m_connect->connectTap());
}

// Picks the picture by route mode, for example connection_global.png for global routing and
// connection.png otherwise. An asset that cannot be resolved leaves the path empty. No signal is
// sent, so the caller has to emit textsChanged afterwards.
void HomePageState::updateConnectionImage()
{
    m_shownGlobalMode = m_vpn && m_vpn->routeMode() == QLatin1String("global");
    const QString path = QStringLiteral("assets/images/themes/{{theme}}/connection")
        + (m_shownGlobalMode ? QStringLiteral("_global") : QString()) + QStringLiteral(".png");
    const std::optional<QString> found = resolveThemedAssetNow(path);
    m_connectionImage = found ? QStringLiteral("qrc:/") + *found : QString();
}

// Admins and "vip" users keep any node, and an empty user type counts as "free". A free user loses
// a "regular" or "vip" node, a regular user only a "vip" one; a node without a type is left alone.
void HomePageState::checkSelection(UserModel *userOption)
{
    QPointer<UserModel> user = userOption ? userOption : rootModels().user.data();
    QPointer<NodeModel> nodes = rootModels().nodes;
    if (!user || !user->user() || user->isAdmin() || !nodes || !nodes->selection)
        return;
    const QString type = user->user()->type.isEmpty() ? QStringLiteral("free") : user->user()->type;
    if (type == QLatin1String("vip"))
        return;
    const NodePtr node = nodes->selection->selected;
    const QString nodeType = node && node->type ? *node->type : QString();
    if (nodeType == QLatin1String("vip")
        || (nodeType == QLatin1String("regular") && type == QLatin1String("free"))) {
        // Put off to the next turn of the event loop, because this also runs inside the user
        // model's change signal. With nodes as the context, the call is dropped if that model is
        // destroyed first.
        QTimer::singleShot(0, nodes, [nodes] {
            if (nodes)
                spawnGuarded(nodes->clearSelection());
        });
    }
}

// Writes the same fields onVpnChanged keeps, without touching the VPN model. With a live model,
// its next change overwrites the preview.
void HomePageState::showStateForPreview(
    const QString &statusKey, bool connected, int internetStatus, bool global)
{
    m_connectionState = statusKey;
    m_lastConnected = connected;
    m_lastInternet = internetStatus;
    m_shownGlobalMode = global;
    const QString path = QStringLiteral("assets/images/themes/{{theme}}/connection")
        + (global ? QStringLiteral("_global") : QString()) + QStringLiteral(".png");
    const std::optional<QString> found = resolveThemedAssetNow(path);
    m_connectionImage = found ? QStringLiteral("qrc:/") + *found : QString();
    Q_EMIT textsChanged();
}

void HomePageState::start()
{
    // The callers may ask more than once, for instance when startAfterFrame is called again before
    // the frame is drawn; only the first run gets past this.
    if (m_started)
        return;
    m_started = true;
    updateConnectionStateText();
    // The start checks once the first frame is drawn.
    spawnGuarded(m_notices->showExpiryNotice());
    spawnGuarded(m_notices->showHomePopup());
    // The channel check is skipped only when both keys are stored. One missing key, or no
    // preferences store, is enough to run it.
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs || !prefs->containsKey(QStringLiteral("resetChannel"))
        || !prefs->containsKey(QStringLiteral("resetSource")))
        spawnGuarded(ChannelReset::checkChannelReset());
    m_updates.checkAtHomeStart();
}

QString HomePageState::connectLabel() const
{
    // Follows the tunnel itself and not the state key, so a tunnel that is up but still shown as
    // "connecting" already offers "disconnect".
    const bool up = m_vpn && m_vpn->connected();
    return LocaleModel::instance().translate(up ? QStringLiteral("disconnect") : QStringLiteral("connect"));
}

// Works from its arguments alone. A tunnel that is down reads "disconnecting" during a press and
// "disconnected" otherwise. One that is up reads "connected" once the model says so or the
// internet status is not 0: status 0 gives "connecting", while -1 gives "connected" and leaves the
// doubt to the internet warning.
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
    const bool pressing = m_connect->busy();
    // Without a VPN model the tunnel counts as down, so only "disconnected" and "disconnecting"
    // can result.
    m_connectionState = m_vpn ? connectionStateFor(m_vpn->connected(), pressing, m_vpn->helperMode(),
                            m_vpn->isConnectedState(), m_vpn->internetStatus())
                              : connectionStateFor(false, pressing, true, false, 0);
    Q_EMIT textsChanged();
}

void HomePageState::pressConnection()
{
    spawnGuarded(m_connect->toggleConnection());
}

bool HomePageState::busy() const
{
    return m_connect->busy();
}

void HomePageState::onVpnChanged()
{
    if (!m_vpn)
        return;
    // The status text also follows the running checks and the region, so it
    // is re-read on every change; the tray is rebuilt only when its state moved.
    if (m_vpn->connected() != m_lastConnected || m_vpn->internetStatus() != m_lastInternet) {
        // Must be read before the next two lines overwrite the old values; it tells whether the
        // tunnel was up with a negative internet status until now.
        const bool wasUnverified = m_lastConnected && m_lastInternet < 0;
        m_lastConnected = m_vpn->connected();
        m_lastInternet = m_vpn->internetStatus();
        updateConnectionStateText();
        if (m_vpn->isConnectedState()) {
            m_refreshes->startRefreshTimer();
        } else {
            m_refreshes->stopRefreshTimer();
            // m_lastConnected already holds the new value here, so the dialog appears only when an
            // unverified tunnel has just gone down and the config disconnects on a failed test.
            if (wasUnverified && !m_lastConnected && InternetTestConfig::disconnectOnTestFailure())
                m_connect->showConnectionErrorDialog();
        }
        m_surroundings.refreshTray();
    }
    // The picture depends only on route mode and theme, so it is resolved again only when one of
    // them differs from what is shown.
    if (m_shownGlobalMode != (m_vpn->routeMode() == QLatin1String("global"))
        || m_themeSibling != currentTheme()->isSibling()) {
        m_themeSibling = currentTheme()->isSibling();
        updateConnectionImage();
    }
    // Runs after the picture is updated, so its textsChanged also carries a new picture to the
    // view.
    updateConnectionStateText();
}

void HomePageState::startAfterFrame(QQuickWindow *window)
{
    if (m_started)
        return;
    // Without a window there is no frame to wait for, so the start is queued for the event loop
    // and still does not run inside this call.
    if (!window) {
        QTimer::singleShot(0, this, &HomePageState::start);
        return;
    }
    afterNextFrame(window, this, [this] { start(); });
}
