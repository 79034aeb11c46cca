/*
 * Runs start-up behind the "init" page: reads what is stored, finds an API host, loads user and
 * configuration from it, asks for consent and opens the first screen. startAfterFrame leads to
 * start, which runs prepare once. prepare reaches loadInitData through an admin's saved host or
 * through discoverAtStart, and loadInitData ends in goNext or in an error text. Slow reads are
 * started early and awaited later, so they overlap. Steps that use the page after a co_await hold
 * a ResumeGuard and test it on resuming, since the page may be gone by then.
 */
#include "core/pages/init_page_state.h"

#include "account/access_model.h"
#include "account/account_start_up.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "api/server_discovery.h"
#include "api/translation_fetch.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "content/ad_placement_shower.h"
#include "content/local_notifications.h"
#include "core/analytics_service.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/pages/legacy_root_certificate.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/clock.h"
#include "platform/first_frame.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/notification_permission_dialog.h"
#include "shell/network/default_app_id.h"
#include "shell/network/host_found_reload.h"
#include "shell/network/network_bring_up.h"
#include "shell/routes/app_links.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/themed_assets.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

PrefsStore *prefs()
{
    return ServiceRegistry::instance().find<PrefsStore>();
}

// A missing store, a missing key and a failed read all give false, so unreadable consent counts as
// not given.
bool settingTrue(const QString &key)
{
    try {
        if (PrefsStore *store = prefs())
            return store->getBool(key).value_or(false);
    } catch (...) { }
    return false;
}

std::optional<QString> settingText(const QString &key)
{
    try {
        if (PrefsStore *store = prefs())
            return store->getString(key);
    } catch (...) { }
    return std::nullopt;
}

void logEvent(const QString &name)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, {});
}

// The configuration of the first load; a good one schedules the launch
// events at once, whatever the rest of the load does afterwards.
QCoro::Task<RemoteConfig::FetchResult> configThenLaunchEvents(RemoteConfig::FetchOptions options)
{
    QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
    RemoteConfig::FetchResult result = co_await std::move(fetch);
    // Posted to the event loop, so the launch events run apart from this coroutine and do not
    // delay its result. A failure travels inside the result, and loadInitData rethrows it.
    if (!result.failed())
        QTimer::singleShot(0, [] { spawnGuarded(InitPageState::sendLaunchEvents()); });
    co_return result;
}

// The name becomes part of a path whose file is deleted, so separators and ".." must not get in:
// "app-1.2" passes, while "a/b", "a..b" and an empty name do not.
bool isPlainFileName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

} // namespace

InitPageState::Timing &InitPageState::timing()
{
    // One set of values shared by all pages. It is handed out by reference, so a change reaches
    // whatever reads it next.
    static Timing t;
    return t;
}

const QStringList &InitPageState::knownSettingKeys()
{
    // goNext removes each stored key that is not listed here. A new setting must be added to this
    // list, or it is lost at the next start-up that gets that far.
    static const QStringList keys = { "version", "privacyPolicyAgreed", "batteryOptimisationShown", "tours",
        "appLaunchTime", "nextConfig", "storedNotifications", "foregroundLastRun", "backgroundLastRun",
        "fcmLastRun", "langCode", "countryCode", "ip_meta_cache", "globalMode", "proxyPreferred", "dnsMode",
        "guest", "isNewUser", "userNeverPurchased", "showSitesOnConnect", "sitesStayOpen", "host", "app",
        "homeNoticePopupCount", "planDiffPopupCount", "nodeDiffPopupCount", "tunUnavailablePopupCount",
        "dnsModePopupCount", "routeModePopupCount", "autoStartEnabled", "lastInterstitialAdOpened",
        "appInstallTime", "bookmarks", "splitModeFilter", "splitRouteRules", "resetChannel", "resetSource",
        "readInAppMsgMetaByUid", "share_poster_msg", "store_credit_poster_msg", "poster_sender_name" };
    return keys;
}

InitPageState::InitPageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_ads(ServiceRegistry::instance().get<AdPlacementShower>())
{
    debugLog(QStringLiteral("App Init"));
    // The name comes from the locale model, so a language switch or newly merged texts must make
    // the view read it again.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &InitPageState::appNameChanged);
    // Resolved once so later pages find the icon's path cached.
    spawnGuarded([]() -> QCoro::Task<> {
        co_await loadThemedAssetPath(QStringLiteral("assets/images/alias/{{source}}/icon.png"));
    }());
}

qreal InitPageState::progress() const
{
    // loadInitData can run more than once and the steps are not reset. Past kFullSteps the divisor
    // grows with the count, which holds the result at 1.
    return qreal(m_progressSteps) / qreal(std::max(m_progressSteps, kFullSteps));
}

QString InitPageState::progressText() const
{
    // Rounded to the nearest whole number: 0.375 gives "38%".
    return QString::number(std::lround(progress() * 100)) + QLatin1Char('%');
}

QString InitPageState::appName() const
{
    return LocaleModel::instance().appName();
}

bool InitPageState::showsPlainPicture()
{
    return !currentTheme()->isSibling();
}

void InitPageState::advanceProgress()
{
    ++m_progressSteps;
    Q_EMIT progressStepsChanged();
}

namespace {
bool &autoStart()
{
    static bool on = true;
    return on;
}
} // namespace

void InitPageState::setAutoStart(bool on)
{
    // While off, start returns without marking the page as started, so a later start can still run
    // once this is on again.
    autoStart() = on;
}

void InitPageState::showError(const QString &text)
{
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void InitPageState::start()
{
    if (m_started || !autoStart())
        return;
    // Set before prepare is called, because the coroutine runs at once up to its first wait and a
    // nested start must already find it.
    m_started = true;
    spawnGuarded(prepare());
}

QCoro::Task<> InitPageState::storedConfig()
{
    const ResumeGuard self(this);
    // Started ahead of the secure read so that both run side by side.
    QCoro::Task<> hostLists = loadHostLists();
    const std::optional<QJsonValue> stored = co_await secureReadJson(QStringLiteral("serverConfig"));
    if (!self)
        co_return;
    // The stored configuration is applied only after the host lists are in, even when its own read
    // ends first.
    co_await std::move(hostLists);
    if (!self)
        co_return;
    if (stored && stored->isObject()) {
        // A stored configuration that cannot be applied is logged and passed over; loadInitData
        // fetches a fresh one from the host later.
        try {
            RemoteConfig::applyRemoteConfig(stored->toObject());
        } catch (...) {
            if (!self)
                co_return;
            debugLog(TracedException::textOf(std::current_exception()));
        }
    }
}

QCoro::Task<> InitPageState::prepare()
{
    const ResumeGuard self(this);
    const QString now = isoUtcText(Clock::now());
    if (PrefsStore *store = prefs()) {
        spawnGuarded(store->setString(QStringLiteral("appLaunchTime"), now));
        // The key's absence marks the first launch. It must stay in knownSettingKeys, or it would
        // be pruned and "first_open_custom" logged again on the next start.
        if (!store->containsKey(QStringLiteral("appInstallTime"))) {
            spawnGuarded(store->setString(QStringLiteral("appInstallTime"), now));
            logEvent(QStringLiteral("first_open_custom"));
        }
    }
    // The read begins here and is awaited further down, so it overlaps with loading the user.
    // storedConfig below is handled the same way.
    QFuture<PlatformRoots> platformRoots = PlatformRootLookup().read();
    // Held weakly because it is used again after several waits, during which the model may go
    // away.
    QPointer<UserModel> user = rootModels().user;
    QCoro::Task<> stored = storedConfig();
    VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>();
    if (user) {
        QCoro::Task<> load = awaitStoredUserAndGateTunnel(*user, vpn);
        co_await std::move(load);
        if (!self)
            co_return;
    } else if (vpn) {
        // No user has no plan time.
        spawnGuarded(vpn->disconnect());
    }
    if (!self)
        co_return;
    debugLog(QStringLiteral("Check user status"));
    advanceProgress();

    const PlatformRoots roots = co_await platformRoots;
    if (!self)
        co_return;
    // Comes before the probe and the discovery below, so the certificate is in place when they
    // look for a host.
    installLegacyRootCertificate(ApiService::instance(), roots);
    debugLog(QStringLiteral("Legacy device ssl support"));
    advanceProgress();

    const std::optional<QString> savedHost = settingText(QStringLiteral("host"));
    co_await std::move(stored);
    if (!self)
        co_return;
    // A saved host is used for admins. For others it is removed together with "app", the default
    // app id is restored, and the ordinary discovery follows.
    if (savedHost && !savedHost->isEmpty()) {
        const bool admin = user && user->user() && user->user()->roles.contains(QStringLiteral("admin"));
        if (admin) {
            updateHostInList(*savedHost);
            // Named first: this compiler destroys a function made inside a co_await expression twice.
            ProbeAnswer ignore = [](const ProbeResult &) {};
            QCoro::Task<ProbeResult> probe = ServerDiscovery::probeHost(*savedHost, std::move(ignore));
            const ProbeResult answer = co_await std::move(probe);
            if (!self)
                co_return;
            // An answer without "mark" does not count as a working host; the context stays not
            // ready and discoverAtStart takes over below.
            if (answer && answer->contains(QStringLiteral("mark"))) {
                setCurrentHost(*savedHost);
                // This is what keeps the end of prepare from starting a second discovery.
                setAppContextReady(true);
                updateHostInList();
                // Loading starts from the saved host at once, while the pinned discovery goes on
                // in the background.
                spawnGuarded(loadInitData());
                DiscoveryOptions options;
                options.pinned = true;
                // Copied for the callback, which may run after prepare and its savedHost are gone.
                const QString host = *savedHost;
                spawnGuarded(ServerDiscovery::discoverHosts(
                    [host] {
                        setCurrentHost(host);
                        updateHostInList();
                    },
                    std::move(options)));
            }
        } else {
            if (PrefsStore *store = prefs()) {
                spawnGuarded(store->remove(QStringLiteral("host")));
                spawnGuarded(store->remove(QStringLiteral("app")));
            }
            co_await restoreDefaultAppId();
            if (!self)
                co_return;
        }
    }
    debugLog(QStringLiteral("Saved host checked"));
    if (self && !appContextReady())
        co_await discoverAtStart();
}

QCoro::Task<> InitPageState::discoverAtStart()
{
    const ResumeGuard self(this);
    DiscoveryOptions options;
    // Even when every host fails, the load is tried and takes the failures along. goNext hands
    // them to onHostListResult if the load gets through; otherwise the page shows the error.
    options.onAllFailed = [self](const QList<QJsonObject> &failures) {
        if (self)
            spawnGuarded(self->loadInitData(failures));
    };
    std::function<void()> onFound = [self] {
        if (self)
            spawnGuarded(self->loadInitData());
    };
    QCoro::Task<> discovery = ServerDiscovery::discoverHosts(std::move(onFound), std::move(options));
    co_await std::move(discovery);
    if (!self)
        co_return;
    // A host already on "korv" is kept. Otherwise the fastest TCP host replaces it if there is
    // one, and no new load is started for the change.
    if (preferTcpHosts() && protocolOfHost() != QLatin1String("korv")) {
        if (const std::optional<QString> tcp = fastestTcpHost())
            setCurrentHost(*tcp);
    }
}

QCoro::Task<> InitPageState::loadInitData(std::optional<QList<QJsonObject>> initData)
{
    const ResumeGuard self(this);
    try {
        debugLog(QStringLiteral("Load init data from ") + currentApiHost());
        advanceProgress();
        VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>();
        const auto limit = timing().requestTimeout;

        RemoteConfig::FetchOptions configOptions;
        configOptions.timeout = limit;
        // Started before the user data and awaited after it, so both requests overlap. The launch
        // events depend on this result alone and can go out even if the user data fails.
        QCoro::Task<RemoteConfig::FetchResult> config = configThenLaunchEvents(configOptions);
        debugLog(QStringLiteral("Check if user really login"));
        HostFoundReload reload;
        reload.user.timeout = limit;
        // The stored user was read before the host was known.
        reload.user.readStoredUser = false;
        reload.user.refreshCheckIn = true;
        reload.waitForTranslations = false;
        reload.registerDevice = true;
        reload.disconnectWhenSignedOut = true;
        // The callback may come after the page has closed, so it tests the guard before counting
        // the step.
        reload.afterUser = [self] {
            if (!self)
                return;
            self->advanceProgress();
            debugLog(QStringLiteral("Waiting all requests to host to be completed"));
        };
        QCoro::Task<> data = reloadServerData(std::move(reload));
        co_await std::move(data);
        if (!self)
            co_return;
        const RemoteConfig::FetchResult configResult = co_await std::move(config);
        if (!self)
            co_return;
        // Turns a failed fetch into an exception, so the catch below shows its text and goNext is
        // not reached.
        if (configResult.failed())
            std::rethrow_exception(configResult.error);
        debugLog(QStringLiteral("All requests to host is completed"));
        if (!self)
            co_return;
        advanceProgress();

        // The server's default applies only while there is no "globalMode" setting; a missing
        // store counts as no setting.
        const bool globalAbsent = !(prefs() && prefs()->containsKey(QStringLiteral("globalMode")));
        if (globalAbsent && ConfigConsts::contains(QStringLiteral("default_routing_mode"))) {
            const QString mode = configValue(QStringLiteral("default_routing_mode")).toLower();
            if (vpn) {
                // Only "split" in any letter case turns global mode off; "Split" gives false,
                // while "global" or an empty value gives true.
                vpn->setGlobalMode(mode != QLatin1String("split"));
                co_await vpn->applyRoutingMode();
                if (!self)
                    co_return;
            }
        } else if (vpn && usesTunnelHelper()) {
            // With a mode already stored, or no default from the server, the routing mode is
            // applied here only when the tunnel helper is in use.
            co_await vpn->applyRoutingMode();
            if (!self)
                co_return;
        }
        if (!self)
            co_return;
        debugLog(QStringLiteral("Set tunnel global mode state"));
        advanceProgress();
        QCoro::Task<> next = goNext(std::move(initData));
        co_await std::move(next);
        if (!self)
            co_return;
    } catch (...) {
        // The failure may arrive after the page has gone, and then there is nowhere to show it.
        if (!self)
            co_return;
        const QString text = TracedException::textOf(std::current_exception());
        debugLog(text);
        if (self)
            self->showError(text);
    }
}

QCoro::Task<> InitPageState::askConsent()
{
    const ResumeGuard self(this);
    debugLog(QStringLiteral("Display privacy policy"));
    // Set before the dialog opens, so that another goNext run waits for consentGiven instead of
    // opening a second dialog.
    m_consentOpen = true;
    const bool agreed = co_await NetworkBringUp::showConsentDialog();
    if (!self)
        co_return;
    // Awaited before the flag is cleared and the signals go out, so a woken run finds the
    // agreement already stored.
    co_await onPrivacyConsent(agreed);
    if (!self)
        co_return;
    m_consentOpen = false;
    Q_EMIT consentClosed();
    // A refusal wakes no waiting run. The goNext that asked goes round its loop and asks again.
    if (agreed)
        Q_EMIT consentGiven();
}

QCoro::Task<> InitPageState::onPrivacyConsent(bool agreed)
{
    const ResumeGuard self(this);
    if (!agreed)
        co_return;
    // sendLaunchEvents does nothing before consent, so the launch that first gets it logs the
    // event and shows the ad here.
    logEvent(QStringLiteral("app_launch_custom"));
    m_ads.showAd(QStringLiteral("launch"));
    // The write starts now and is awaited at the end, so it overlaps with the permission requests.
    // Without a store, a finished task with false takes its place.
    QCoro::Task<bool> stored = prefs() ? prefs()->setBool(QStringLiteral("privacyPolicyAgreed"), true)
                                       : []() -> QCoro::Task<bool> { co_return false; }();
    if (!usesTunnelHelper()) {
        if (VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>())
            co_await vpn->requestAccess();
        if (!self)
            co_return;
    }
    QCoro::Task<> notifications = NotificationService::initLocalNotifications(true);
    co_await std::move(notifications);
    if (!self)
        co_return;
    co_await std::move(stored);
}

QCoro::Task<> InitPageState::goNext(std::optional<QList<QJsonObject>> initData)
{
    const ResumeGuard self(this);
    debugLog(QStringLiteral("Check if agreed privacy policy"));
    // One consent dialog at a time: a later run waits for the agreement
    // the open dialog asks for.
    while (!settingTrue(QStringLiteral("privacyPolicyAgreed"))) {
        if (m_consentOpen) {
            // Woken by an agreement only; the loop then reads the setting again rather than
            // relying on the signal.
            co_await qCoro(this, &InitPageState::consentGiven);
            if (!self)
                co_return;
        } else {
            co_await askConsent();
            if (!self)
                co_return;
        }
        // With the router gone no dialog can ask any more.
        if (!self || !m_router)
            co_return;
    }
    debugLog(QStringLiteral("Go to next screen"));
    // The page goes on once the notice is closed: leaving "/init" would
    // wipe it unread.
    QCoro::Task<> asked = askNotificationPermission();
    co_await std::move(asked);
    if (!self)
        co_return;
    // initData is filled only when every host failed; a normal start passes an empty list.
    spawnGuarded(NetworkBringUp::onHostListResult(initData.value_or(QList<QJsonObject>()), {}, true));

    const QString link = initialAppLink();
    debugLog(QStringLiteral("Go to screen ") + link);
    // The app-link handler follows it, with the start-up guard's pass.
    handleAppLink(link, true);
    // Completed after the link has been handled, so whoever waits for the router comes after the
    // first navigation.
    routerReady().complete();

    if (const std::optional<QString> legacy = legacyCacheFilePath())
        spawnGuarded(deleteLegacyCacheFile(*legacy));
    if (PrefsStore *store = prefs()) {
        // Left until here, so a start-up that fails earlier removes no settings.
        for (const QString &key : store->getKeys())
            pruneSettings(key);
    }
}

bool InitPageState::pruneSettings(const QString &key)
{
    // The result tells whether the key is unknown; it is true even when there is no store to
    // remove it from.
    if (knownSettingKeys().contains(key))
        return false;
    if (PrefsStore *store = prefs())
        spawnGuarded(store->remove(key));
    return true;
}

std::optional<QString> InitPageState::legacyCacheFilePath()
{
    const QString appId = AppValues::appId();
    // An app id that is no plain file name gives no path, and goNext then deletes nothing.
    if (!isPlainFileName(appId))
        return std::nullopt;
    QString dir = AppValues::appSupportDir().value_or(QString());
    // The documents folder stands in when no support folder is known. App id "x1" in "/data" gives
    // "/data/x1.json".
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return dir + QLatin1Char('/') + appId + QStringLiteral(".json");
}

QCoro::Task<> InitPageState::deleteLegacyCacheFile(QString file, int retries)
{
    for (;;) {
        if (!QFile::exists(file))
            co_return;
        const bool removed = QFile::remove(file);
        // retries counts the attempts after the first: with 2, the file is tried at most three
        // times, with a pause between. Success or a missing file ends it at once.
        if (removed || retries <= 0)
            co_return;
        --retries;
        co_await QCoro::sleepFor(timing().deleteRetryPause);
    }
}

QCoro::Task<> InitPageState::sendLaunchEvents()
{
    // Without consent nothing is logged or shown; onPrivacyConsent does both once the user agrees.
    if (!settingTrue(QStringLiteral("privacyPolicyAgreed")))
        co_return;
    QHash<QString, bool> &inFlight = ApiService::instance().inFlight();
    // Waits for the "ads" request to end. A missing entry means it has not begun, so the wait goes
    // on; after launchPolls rounds the events go out regardless.
    for (int i = 0; i < timing().launchPolls; ++i) {
        // Looked up again in each round, because the table may change during the pause and an old
        // iterator would no longer be valid.
        const auto ads = inFlight.constFind(QStringLiteral("ads"));
        if (ads != inFlight.constEnd() && !*ads)
            break;
        co_await QCoro::sleepFor(timing().launchPoll);
    }
    logEvent(QStringLiteral("app_launch_custom"));
    // Taken now, not held: this runs on after the page that started it.
    ServiceRegistry::instance().get<AdPlacementShower>().showAd(QStringLiteral("launch"));
}

void InitPageState::startAfterFrame(QQuickWindow *window)
{
    if (m_started)
        return;
    if (!window) {
        // A page made from script gets its window a moment later and then
        // waits for that window's frame; only a page that never gets one
        // starts at once.
        QTimer::singleShot(0, this, [this] {
            if (!m_waitingForFrame)
                start();
        });
        return;
    }
    // A repeated call must not queue a second wait for a frame.
    if (m_waitingForFrame)
        return;
    m_waitingForFrame = true;
    // The window's next frame comes first, so the page is on screen before prepare begins its
    // work.
    afterNextFrame(window, this, [this] { start(); });
}
