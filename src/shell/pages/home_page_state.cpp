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
#include "shell/pages/home_surroundings.h"
#include "shell/pages/plan_status_card_state.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/remote_menus.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/themed_assets.h"

#include <QCoroTimer>

std::chrono::milliseconds HomePageState::accessRequestHold { 1000 };
std::chrono::milliseconds HomePageState::homePopupDelay { 300 };
std::chrono::milliseconds HomePageState::pressUserRefreshTimeout { 10000 };
std::chrono::milliseconds HomePageState::verificationWaitStep { 500 };
std::chrono::seconds HomePageState::configRefreshInterval { 60 };
std::chrono::milliseconds HomePageState::refreshInterval { 60000 };
std::chrono::seconds HomePageState::userRefreshMinInterval { 300 };
std::chrono::milliseconds HomePageState::connectDebounce { 100 };
std::chrono::milliseconds HomePageState::footerRepickDelay { 500 };
std::chrono::milliseconds HomePageState::footerFailedRepickDelay { 30000 };
std::chrono::milliseconds HomePageState::expiryNoticeDuration { 10000 };

namespace {

const QString kFooterPlacement = QStringLiteral("home_footer");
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
    , m_surroundings(ServiceRegistry::instance().get<HomeSurroundings>())
    , m_router(router)
    , m_vpn(ServiceRegistry::instance().find<VpnModel>())
    , m_ads(ServiceRegistry::instance().get<AdPlacementShower>())
    , m_updates(ServiceRegistry::instance().get<UpdateChecker>())
    , m_lastToggleAt(Clock::now())
{
    m_retryTimer.setParent(this);
    m_refreshTimer.setParent(this);
    connect(&m_refreshTimer, &QTimer::timeout, this, &HomePageState::refreshTick);
    m_themeSibling = currentTheme()->isSibling();
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &HomePageState::textsChanged);
    if (m_vpn) {
        // Listening first: a change the channel handler or the access retry
        // brings is heard.
        connect(m_vpn, &VpnModel::changed, this, &HomePageState::onVpnChanged);
        NetworkConnectivity::onChanged(this, [this](bool hasNetwork) { onConnectivityChanged(hasNetwork); });
        m_vpn->registerVpnChannelHandler();
        if (m_vpn->accessCode() && *m_vpn->accessCode() != QLatin1String("0"))
            spawnGuarded(recheckAccess());
        m_lastConnected = m_vpn->connected();
        m_lastInternet = m_vpn->internetStatus();
    }
    updateConnectionImage();
    updateConnectionStateText();
    connect(
        &AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] { spawnGuarded(onAppResumed()); });
    if (m_vpn && m_vpn->isConnectedState())
        startRefreshTimer();
    NetworkBringUp::bringUpRetryTimer(m_retryTimer);
    if (UserModel *user = rootModels().user) {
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
    m_footerRepick.setParent(this);
    m_footerRepick.setSingleShot(true);
    connect(&m_footerRepick, &QTimer::timeout, this, [this] {
        if (AdService::hasOpenAd(kFooterPlacement))
            pickFooterAd();
    });
    m_footerFailedRepick.setParent(this);
    m_footerFailedRepick.setSingleShot(true);
    connect(&m_footerFailedRepick, &QTimer::timeout, this, &HomePageState::pickFooterAd);
    // Loaded ads and a new language reach the page through the locale.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &HomePageState::pickFooterAd);
    pickFooterAd();
}

QVariant HomePageState::footerPick() const
{
    return m_footerAd ? QVariant::fromValue(*m_footerAd) : QVariant();
}

bool HomePageState::footerAnchored() const
{
    return m_footerAd && m_footerAd->item && m_footerAd->item->behavior.contains(QStringLiteral("anchor"));
}

void HomePageState::pickFooterAd()
{
    if (std::optional<AdPick> pick = AdService::pickAd(kFooterPlacement)) {
        m_footerAd = std::move(pick);
        Q_EMIT footerChanged();
        return;
    }
    if (!AdService::hasOpenAd(kFooterPlacement)) {
        if (m_footerAd) {
            m_footerAd.reset();
            Q_EMIT footerChanged();
        }
        // Units that failed may load later; the timer lives with the page.
        if (!AdService::failedAdUnitIds().isEmpty() && !m_footerFailedRepick.isActive())
            m_footerFailedRepick.start(footerFailedRepickDelay);
        return;
    }
    // The slot is held, by this page's own banner or by one on its way out.
    if (!m_footerAd && !m_footerRepick.isActive())
        m_footerRepick.start(footerRepickDelay);
}

namespace {
struct CountedShowing
{
    QVariant result;
    std::exception_ptr failure;
    int count = 0;
};

// Shows the home popup and counts the showing however the dialog closes,
// also when the page that opened it is replaced meanwhile, so a text never
// gets more turns than the limit.
QCoro::Task<CountedShowing> showCountedPopup(
    PopupDialogState *state, QString text, int countBefore, int limit, std::shared_ptr<bool> optOut)
{
    CountedShowing showing;
    try {
        QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
        showing.result = co_await std::move(shown);
    } catch (...) {
        showing.failure = std::current_exception();
    }
    showing.count = *optOut ? limit : countBefore + 1;
    spawnGuarded([](QString value) -> QCoro::Task<> {
        QCoro::Task<bool> write = secureWrite(QStringLiteral("homeNotice"), value);
        co_await std::move(write);
    }(text));
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
        spawnGuarded([](PrefsStore *store, int count) -> QCoro::Task<> {
            QCoro::Task<bool> write = store->setInt(QStringLiteral("homeNoticePopupCount"), count);
            co_await std::move(write);
        }(prefs, showing.count));
    co_return showing;
}
} // namespace

QCoro::Task<> HomePageState::showHomePopup()
{
    const ResumeGuard self(this);
    const QString text = configValue(QStringLiteral("home_popup"));
    const QString noticeKey = QStringLiteral("homeNotice");
    const QString countKey = QStringLiteral("homeNoticePopupCount");
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (text.isEmpty()) {
        // Forgotten, so the same text sent again later starts over.
        QCoro::Task<bool> forget = secureWrite(noticeKey, QString());
        co_await std::move(forget);
        co_return;
    }
    if (!m_homeNoticeCount)
        m_homeNoticeCount = prefs ? int(prefs->getInt(countKey).value_or(0)) : 0;
    const int limit = RemoteConfig::popupDisplayLimit();
    if (*m_homeNoticeCount >= limit) {
        QCoro::Task<std::optional<QString>> read = secureRead(noticeKey);
        const std::optional<QString> shown = co_await std::move(read);
        if (!self)
            co_return;
        if (shown && *shown == text)
            co_return;
        m_homeNoticeOptOut = false;
        m_homeNoticeCount = 0;
        Q_EMIT textsChanged();
        if (prefs)
            spawnGuarded([](PrefsStore *store, QString key) -> QCoro::Task<> {
                QCoro::Task<bool> write = store->setInt(key, 0);
                co_await std::move(write);
            }(prefs, countKey));
        // Only a limit of 0 or less stops here.
        if (limit <= 0)
            co_return;
    }
    const QVariant linkValue = ConfigConsts::value(QStringLiteral("home_popup_link"));
    const std::optional<QString> link
        = linkValue.isValid() ? std::optional<QString>(linkValue.toString()) : std::nullopt;
    QCoro::Task<bool> check = canOpenLink(link);
    const bool canOpen = co_await std::move(check);
    if (!self || !contextMounted())
        co_return;

    const LocaleModel &locale = LocaleModel::instance();
    auto *state = new PopupDialogState;
    state->setTitle(locale.translate(QStringLiteral("notice_home_title")));
    state->setMessage(text);
    state->setDismissLabel(
        locale.translate(canOpen ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss")));
    state->setCloseButton(canOpen);
    state->setCheckboxLabel(locale.translate(QStringLiteral("not_show_again")));
    state->setCheckboxValue(m_homeNoticeOptOut);
    auto optOut = std::make_shared<bool>(m_homeNoticeOptOut);
    state->setCheckboxHandler([self, optOut](bool value) {
        *optOut = value;
        if (!self)
            return;
        self->m_homeNoticeOptOut = value;
        Q_EMIT self->textsChanged();
    });
    m_homePopupShown = true;
    Q_EMIT homePopupOpened(state);
    QCoro::Task<CountedShowing> counted
        = showCountedPopup(state, text, m_homeNoticeCount.value_or(0), limit, optOut);
    const CountedShowing showing = co_await std::move(counted);
    if (!self)
        co_return;
    m_homePopupShown = false;
    m_homeNoticeCount = showing.count;
    const QVariant result = showing.result;
    const std::exception_ptr failure = showing.failure;
    if (failure)
        std::rethrow_exception(failure);
    if (canOpen && result.typeId() == QMetaType::Bool && result.toBool()) {
        LinkOptions options;
        options.type = QStringLiteral("launch_url_home_notice");
        QCoro::Task<bool> launch = launchExternalLink(link, std::move(options));
        co_await std::move(launch);
        if (!self)
            co_return;
    }
}

QCoro::Task<> HomePageState::showExpiryNotice(UserModel *user)
{
    if (!user)
        user = rootModels().user;
    if (!user || !user->isSignedIn())
        co_return;
    const qint64 days = std::chrono::duration_cast<std::chrono::hours>(user->timeLeft()).count() / 24;
    const QString type = user->user() ? user->user()->type : QStringLiteral("free");
    if (days > kExpiryNoticeDays || type.isEmpty() || type == QLatin1String("free"))
        co_return;
    const QString message
        = fillPlaceholders(LocaleModel::instance().translate(QStringLiteral("expiry_notice")),
            { { QStringLiteral("days"), QString::number(days) } });
    Q_EMIT snackRequested(message, QColor(0xFFE53935), int(expiryNoticeDuration.count()));
}

QString HomePageState::noticeBarText() const
{
    if (sibling())
        return QString();
    return configValue(QStringLiteral("home_notice_bar"));
}

void HomePageState::noticeBarTap()
{
    const QVariant link = ConfigConsts::value(QStringLiteral("home_notice_bar_link"));
    if (!link.isValid())
        return;
    LinkOptions options;
    options.context = m_router;
    options.type = QStringLiteral("launch_url_home_notice_bar");
    spawnGuarded(openLink(link.toString(), std::move(options)));
}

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
    return m_lastConnected && m_lastInternet < 0 && !InternetTestConfig::disconnectOnTestFailure();
}

QString HomePageState::internetWarningText() const
{
    return LocaleModel::instance().translate(QStringLiteral("internet_unverified"));
}

QVariantMap HomePageState::ring() const
{
    return connectRingLook(sibling(), m_connectionState, m_lastConnected, m_shownGlobalMode).toMap();
}

bool HomePageState::sibling() const
{
    return currentTheme()->isSibling();
}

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

QVariantList HomePageState::homeActions() const
{
    UserModel *user = rootModels().user;
    const int unread = user ? InAppMessages::of(*user).unreadCount() : 0;
    QVariantList out;
    for (const QVariant &entry : remoteMenu(RemoteMenu::HomeActions)) {
        QVariantMap item = entry.toMap();
        if (item.isEmpty())
            continue;
        const QVariant icon = item.value(QStringLiteral("icon"));
        item.insert(QStringLiteral("glyph"), icon.isValid() ? menuIconGlyph(icon.toInt()) : QString());
        if (!item.value(QStringLiteral("color")).canConvert<QColor>())
            item.insert(QStringLiteral("color"), QColor());
        const bool inbox = item.value(QStringLiteral("route")).toString() == QLatin1String("inAppMessage");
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
    if (!user || !user->user() || user->timeLeft() < std::chrono::seconds(1)) {
        spawnGuarded(GuestModeOffer::of(*this).offerGuestMode(false));
        return;
    }
    spawnGuarded(GuestModeOffer::of(*this).showGuestStatusDialog());
}

void HomePageState::onConnectTap()
{
    spawnGuarded(connectTap());
}

QCoro::Task<> HomePageState::connectTap(UserModel *userOption)
{
    const ResumeGuard self(this);
    QPointer<UserModel> user = userOption ? userOption : rootModels().user.data();
    const bool hasRecord = user && user->user();
    const bool hasTime = hasRecord && user->timeLeft() >= std::chrono::seconds(1);
    const bool mayConnect = (user && user->isSignedIn())
        || (hasTime && remainingTrafficText(user->user()) != QLatin1String("0 B"));
    if (mayConnect) {
        if (m_busy || m_lastToggleAt.msecsTo(Clock::now()) <= connectDebounce.count())
            co_return;
        co_await toggleConnection(user);
        if (!self)
            co_return;
        m_ads.showAd(QStringLiteral("connect"));
        co_return;
    }
    if (!hasTime) {
        spawnGuarded(GuestModeOffer::of(*this).offerGuestMode(true));
        co_return;
    }
    co_await showAccountRequiredDialog(m_router);
}

void HomePageState::updateConnectionImage()
{
    m_shownGlobalMode = m_vpn && m_vpn->routeMode() == QLatin1String("global");
    const QString path = QStringLiteral("assets/images/themes/{{theme}}/connection")
        + (m_shownGlobalMode ? QStringLiteral("_global") : QString()) + QStringLiteral(".png");
    const std::optional<QString> found = resolveThemedAssetNow(path);
    m_connectionImage = found ? QStringLiteral("qrc:/") + *found : QString();
}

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
        QTimer::singleShot(0, nodes, [nodes] {
            if (nodes)
                spawnGuarded(nodes->clearSelection());
        });
    }
}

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

void HomePageState::startRefreshTimer()
{
    m_refreshTimer.stop();
    m_refreshTimer.start(refreshInterval);
}

void HomePageState::refreshTick()
{
    UserModel *user = rootModels().user;
    if (user && user->isSignedIn()) {
        // The model's own handling: a refused session ends with its dialog.
        UserRefreshOptions options;
        options.interval = userRefreshMinInterval;
        spawnGuarded(user->refreshUser(options));
    }
    if (m_vpn)
        spawnGuarded([](QPointer<VpnModel> vpn) -> QCoro::Task<> {
            if (vpn)
                co_await vpn->refreshStatus(true);
        }(m_vpn));
}

void HomePageState::start()
{
    if (m_started)
        return;
    m_started = true;
    updateConnectionStateText();
    // The start checks once the first frame is drawn.
    spawnGuarded(showExpiryNotice());
    spawnGuarded(showHomePopup());
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs || !prefs->containsKey(QStringLiteral("resetChannel"))
        || !prefs->containsKey(QStringLiteral("resetSource")))
        spawnGuarded(ChannelReset::checkChannelReset());
    m_updates.checkAtHomeStart();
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

void HomePageState::pressConnection()
{
    spawnGuarded(toggleConnection());
}

QCoro::Task<> HomePageState::toggleConnection(UserModel *user)
{
    const ResumeGuard self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    m_connectionState
        = m_vpn && m_vpn->connected() ? QStringLiteral("disconnecting") : QStringLiteral("connecting");
    Q_EMIT textsChanged();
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
    updateConnectionStateText();
    // This desktop has no haptic feedback to give here.
    m_lastTapAt = Clock::now();
    m_lastToggleAt = m_lastTapAt;
}

QCoro::Task<> HomePageState::runPress(QPointer<UserModel> userOption)
{
    const ResumeGuard self(this);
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
            if (!self)
                co_return;
        } catch (...) {
            if (!self)
                co_return;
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
        OpenRouteOptions options;
        options.params = arguments;
        options.go = true;
        openRoute(QStringLiteral("nodes"), rootRouteContext(), options);
    }());
}

void HomePageState::showPlanExpiredDialog(bool signedIn)
{
    spawnGuarded([](bool signedIn) -> QCoro::Task<> {
        QString view = QStringLiteral("LocationUpsellDialog");
        const QVariant result
            = co_await DialogHost::instance().show(std::move(view), planExpiredDialog(signedIn));
        openUpsellTarget(rootRouteContext(), result);
    }(signedIn));
}

QCoro::Task<> HomePageState::recheckAccess()
{
    const ResumeGuard self(this);
    QPointer<VpnModel> vpn = m_vpn;
    if (!vpn)
        co_return;
    co_await vpn->requestAccess();
    if (!self)
        co_return;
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
        const bool wasUnverified = m_lastConnected && m_lastInternet < 0;
        m_lastConnected = m_vpn->connected();
        m_lastInternet = m_vpn->internetStatus();
        updateConnectionStateText();
        if (m_vpn->isConnectedState()) {
            startRefreshTimer();
        } else {
            m_refreshTimer.stop();
            if (wasUnverified && !m_lastConnected && InternetTestConfig::disconnectOnTestFailure())
                showConnectionErrorDialog();
        }
        m_surroundings.refreshTray();
    }
    if (m_shownGlobalMode != (m_vpn->routeMode() == QLatin1String("global"))
        || m_themeSibling != currentTheme()->isSibling()) {
        m_themeSibling = currentTheme()->isSibling();
        updateConnectionImage();
    }
    updateConnectionStateText();
}

QCoro::Task<> HomePageState::onAppResumed()
{
    const ResumeGuard self(this);
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    bool fromFullScreenAd = false;
    try {
        fromFullScreenAd
            = prefs && prefs->getBool(QStringLiteral("lastInterstitialAdOpened")).value_or(false);
    } catch (...) { }
    if (!fromFullScreenAd) {
        m_ads.showAd(QStringLiteral("wakeup"));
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
        if (!self)
            co_return;
    }
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("app_open"), {});
    if (!self)
        co_return;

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
        if (user && checkInDue && *checkInDue <= Clock::now())
            user->refreshCheckInStatus();
    }

    if (!popupShown && m_router && m_router->location() == QLatin1String("/")) {
        co_await QCoro::sleepFor(homePopupDelay);
        if (!self)
            co_return;
        if (!m_homePopupShown)
            spawnGuarded(showHomePopup());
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

bool HomePageState::topSitesFollowConnect() const
{
    const QVariantList menu
        = remoteMenu(currentTheme()->isSibling() ? RemoteMenu::BottomNav : RemoteMenu::Side);
    if (!menuHasTopSites(menu) || !contextMounted())
        return false;
    std::optional<bool> show;
    try {
        if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
            show = prefs->getBool(QStringLiteral("showSitesOnConnect"));
    } catch (...) {
        // Another type counts as unset.
    }
    return show.value_or(true);
}
