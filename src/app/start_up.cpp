#include "app/start_up.h"

#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/http_exchange.h"
#include "api/remote_config.h"
#include "api/server_discovery.h"
#include "app/app_graph.h"
#include "app/app_root.h"
#include "app/app_shell.h"
#include "app/tray_controller.h"
#include "connection/internet_test_config.h"
#include "connection/node_model.h"
#include "connection/routing_modes.h"
#include "connection/vpn_model.h"
#include "content/local_notifications.h"
#include "core/analytics_service.h"
#include "core/app_context.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/install_link.h"
#include "core/locale_model.h"
#include "core/pages/init_page_state.h"
#include "core/prefs_store.h"
#include "core/remote_log_service.h"
#include "core/secure_storage.h"
#include "platform/app_lifecycle.h"
#include "platform/guarded_zone.h"
#include "platform/package_info.h"
#include "platform/private_files.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "platform/system_status_bar.h"
#include "platform/traced_exception.h"
#include "shell/network/network_bring_up.h"
#include "shell/routes/app_links.h"
#include "shell/routes/remote_menus.h"
#include "shell/theme/app_fonts.h"
#include "shell/theme/start_picture.h"

#include <QCoroFuture>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

// Start-up is where every service of the program is put together, so this file
// is the one place that reaches into every subsystem. Each step below stands
// on its own; a step whose service is not built yet says so.

namespace {
std::chrono::milliseconds &installLinkLimit()
{
    static std::chrono::milliseconds limit { 2000 };
    return limit;
}
} // namespace

std::chrono::milliseconds installLinkTimeout()
{
    return installLinkLimit();
}

void setInstallLinkTimeout(std::chrono::milliseconds limit)
{
    installLinkLimit() = limit;
}

namespace {
void stage(double value)
{
    AppValues::setStartupStage(value);
}

RemoteLogService::Access remoteLogAccess()
{
    RemoteLogService::Access access;
    access.configValue
        = [](const QString &key, const QString &fallback) { return configValue(key, fallback); };
    access.secureRead = [](const QString &key) { return secureRead(key); };
    access.secureWrite
        = [](const QString &key, const QString &value) -> QCoro::Task<> { co_await secureWrite(key, value); };
    return access;
}

std::optional<bool> &simulationRequest()
{
    static std::optional<bool> requested;
    return requested;
}

void findAppSupportDir()
{
    if (AppValues::appSupportDir())
        return;
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (PrivateFiles::makeFolder(path))
        AppValues::setAppSupportDir(path);
}

void wireRootView(AppShell &shell)
{
    QObject::connect(&LocaleModel::instance(), &LocaleModel::changed, shell.window(), [] {
        if (TrayController *tray = TrayController::current())
            spawnGuarded(tray->updateMenu());
    });
    AppLifecycle::instance().watch(shell.window());
}

QCoro::Task<> runStartUp(AppShell &shell, AppBoundaries boundaries)
{
    // The root view and its first page compile while the services start.
    shell.preload({ QStringLiteral("AppRoot"), QStringLiteral("InitPage") });
    buildAppGraph(boundaries, &shell);

    // The toolkit is bound by the time this runs; orientation and overlay
    // style have no meaning for a desktop window.
    stage(1);

    // Services (stages 2 to 9).
    co_await initServices();
    // The first page's plain picture decodes on a worker while the rest
    // starts up, instead of on the UI thread as the page is built.
    if (InitPageState::showsPlainPicture())
        StartPicture::prepare(AppShell::kWindowSize);

    queueToFile(QStringLiteral("Ssc"));

    // Translations.
    // Its creation starts loading the built-in translations.
    LocaleModel &locale = LocaleModel::instance();
    stage(10);

    // Install link (its own error handler).
    std::exception_ptr linkFailure;
    try {
        co_await readInstallLinkWithin(installLinkTimeout());
        queueToFile(QStringLiteral("GCdic"));
        stage(15);
    } catch (...) {
        linkFailure = std::current_exception();
    }
    if (linkFailure) {
        co_await reportStartupError(linkFailure);
        stage(16);
    }

    // Window facility.
    co_await shell.windowReady();
    stage(17);

    queueToFile(QStringLiteral("WI"));
    queueToFile(QStringLiteral("Brc"));
    stage(23);

    debugLog(QStringLiteral("Service set up"));
    applyInstallSource();

    // VPN access.
    VpnModel &vpn = ServiceRegistry::instance().get<VpnModel>();
    bool privacyAgreed = false;
    try {
        if (const PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
            privacyAgreed = prefs->getBool(QStringLiteral("privacyPolicyAgreed")).value_or(false);
    } catch (...) {
        // A value of another type is not an agreement.
    }
    if (privacyAgreed || usesTunnelHelper()) {
        debugLog(QStringLiteral("VPN access request"));
        co_await vpn.requestAccess();
    }

    // App context.
    debugLog(QStringLiteral("App context setup"));
    // The country values come from the stored "countryCode" before the first
    // node load; discovery reports the detected one.
    {
        std::optional<QString> countryCode;
        if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>()) {
            try {
                countryCode = prefs->getString(QStringLiteral("countryCode"));
            } catch (...) {
                // A value of another type is no country.
            }
        }
        NodeModel::loadCountryValues(countryCode);
    }
    // Named first: this compiler destroys a lambda converted inside a
    // co_await expression twice.
    std::function<AppContext::Inputs()> contextInputs = [&vpn] {
        AppContext::Inputs inputs;
        inputs.globalMode = vpn.isGlobalMode();
        inputs.detectedCountry = NodeModel::detectedCountry();
        inputs.chosenCountry = NodeModel::chosenCountry();
        inputs.hostInList = hostInList();
        if (!inputs.hostInList)
            inputs.pinnedHost = hostEffects().settingsHost();
        return inputs;
    };
    co_await initAppContext(std::move(contextInputs));
    debugLog(QStringLiteral("App context initialized"));

    // Tunnel channel.
    co_await initTunnelChannel(vpn);
    stage(30);

    queueToFile(QStringLiteral("acsacfes"));

    co_await vpn.refreshStatus(false, vpn.connected(), true);

    debugLog(QStringLiteral("Tunnel Init"));

    // Local notifications start here, not waited for.
    spawnGuarded([]() -> QCoro::Task<> {
        QCoro::Task<> init = NotificationService::initLocalNotifications(false);
        co_await std::move(init);
        QCoro::Task<> launch = NotificationService::handleLaunchNotification();
        co_await std::move(launch);
    }());

    // Status-bar menu and window (their own error handler).
    const QDBusConnection desktopBus = boundaries.notificationBus.value_or(QDBusConnection::sessionBus());
    std::exception_ptr windowFailure;
    try {
        auto *tray = new TrayController(
            new SystemStatusBar(desktopBus, shell.window()), shell.window(), shell.window());
        tray->install();
        co_await shell.setFixedWindowBounds(AppShell::kWindowSize);
        spawnGuarded(shell.setMinimumSize(AppShell::kWindowSize));
        spawnGuarded(shell.setMaximumSize(AppShell::kWindowSize));
    } catch (...) {
        windowFailure = std::current_exception();
    }
    if (windowFailure)
        co_await reportStartupError(windowFailure);

    debugLog(QStringLiteral("Window set up"));

    // Translations ready.
    co_await locale.ready();
    queueToFile(QStringLiteral("Str()"));
    stage(31);

    // Root view, once the faces it draws with are registered (long
    // since, as a rule: that began with the window), with what its pages
    // reach above their floor.
    co_await installAppFonts();
    wireRootView(shell);
    shell.mount(QStringLiteral("AppRoot"));
    // The start page's first requests go over TLS: its library is made
    // ready on a worker while the page draws, not by the first of them.
    prepareTls();
    if (qEnvironmentVariableIsSet("KORVINET_STARTUP_MARKER"))
        shell.printOnNextFrame(QByteArrayLiteral("root view on screen\n"));
    stage(32);

    queueToFile(QStringLiteral("r()e"));
}
} // namespace

QCoro::Task<> startUp(AppShell &shell, AppBoundaries boundaries)
{
    std::exception_ptr failure;
    try {
        co_await runStartUp(shell, std::move(boundaries));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    co_await reportStartupError(failure, QStringLiteral("error_app_init"));
    co_await installAppFonts();
    // A start-up that failed before the window had loaded shows it there
    // once it has.
    try {
        co_await shell.windowReady();
    } catch (...) {
        // No window to show it in: mounting says so.
    }
    mountCrashScreen(shell, crashText(failure));
}

bool tunnelSimulationRequested()
{
    if (simulationRequest())
        return *simulationRequest();
    return qEnvironmentVariable("KORVINET_SIMULATE_TUNNEL") == QLatin1String("1");
}

void setTunnelSimulationRequested(std::optional<bool> requested)
{
    simulationRequest() = requested;
}

QCoro::Task<> registerPrefsStore()
{
    // Ready once its first load has finished; the store then also lets the
    // lazy app values read their settings.
    registerPrefsStoreFactory();
    stage(3);
    co_return;
}

QCoro::Task<> initServices()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.setAllowReassignment(true);

    findAppSupportDir();
    stage(2);

    AppLog::createLoggers(AppLog::defaultLogPath());
    queueToFile(QStringLiteral("----------PROD LOGS----------"));
    debugLog(QStringLiteral("----------DEBUG LOGS----------"));
    queueToFile(QStringLiteral("SDpgc"));

    co_await registerPrefsStore();
    queueToFile(QStringLiteral("RSc"));
    stage(7);

    registry.registerAsync<PackageInfo>(&PackageInfo::fromPlatform);
    stage(7.1);

    registry.registerInstance<ApiService>(new ApiService());
    RemoteConfig::install();
    installRemoteMenus();
    stage(7.2);

    registry.registerAsync<AnalyticsService>(
        &AnalyticsService::create, { ServiceRegistry::key<PackageInfo>() });
    stage(7.3);

    // This platform has no native tunnel. Unless the simulation is asked
    // for, the VPN channel has no native side: every call yields none and a
    // connect ends in "2007", never in a tunnel reported up.
    registry.registerWithDependencies<VpnModel>(
        [] {
            if (tunnelSimulationRequested())
                SimulatedTunnelHost::installForApp(QString::fromLatin1(VpnModel::kChannelName));
            InternetTestConfig::install();
            installRoutingConfigSteps();
            return new VpnModel();
        },
        { ServiceRegistry::key<PrefsStore>() });
    stage(8);

    // The keychain service is named after the app id, a setting, so the
    // storage is made only once the settings store is ready.
    SecureStorage::registerForAppId();

    registry.registerAsync<RemoteLogService>([]() { return RemoteLogService::create(remoteLogAccess()); },
        { ServiceRegistry::key<SecureStorage>() });

    // Readiness markers, not waited for, in this order.
    spawnGuarded(awaitServiceReady(QStringLiteral("PS"), ServiceRegistry::key<PrefsStore>()));
    spawnGuarded(awaitServiceReady(QStringLiteral("PI"), ServiceRegistry::key<PackageInfo>()));
    spawnGuarded(awaitServiceReady(QStringLiteral("A"), ServiceRegistry::key<AnalyticsService>()));
    spawnGuarded(awaitServiceReady(QStringLiteral("FSS"), ServiceRegistry::key<SecureStorage>()));
    spawnGuarded(awaitServiceReady(QStringLiteral("NRA"), ServiceRegistry::key<RemoteLogService>()));

    co_await registry.allReady();
    queueToFile(QStringLiteral("Iarc"));
    stage(9);
}

QCoro::Task<> awaitServiceReady(QString tag, ServiceRegistry::TypeKey type)
{
    co_await ServiceRegistry::instance().waitFor(type);
    queueToFile(QStringLiteral("ir ") + tag);
}

void reportAsyncErrorsAsStartupErrors()
{
    GuardedZone::setHandler([](std::exception_ptr error) {
        // Runs on by itself; it never throws.
        reportStartupError(error, QStringLiteral("error_app_async"));
    });
}

QCoro::Task<> reportStartupError(std::exception_ptr error, std::optional<QString> name)
{
    try {
        const QString text = TracedException::textOf(error);
        debugLog(text);
        // Named first: no temporary with a destructor inside a co_await in a try block.
        const QVariant message = text;
        co_await logToFile(message);
        if (name) {
            if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
                analytics->logEvent(*name, { { QStringLiteral("reason"), text } });
        }
    } catch (...) {
        // Reporting must never become a second failure.
    }
}

QString abbreviateFrame(const QString &location)
{
    if (location.isEmpty())
        return {};
    const QStringList parts = location.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return location;
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z]+$"));
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z]+"));
    QString name = parts.at(0);
    name.remove(extension);
    QString initials;
    for (const QString &piece : name.split(separators, Qt::SkipEmptyParts))
        initials += piece.at(0);
    return initials + QLatin1Char(':') + parts.at(1) + QLatin1Char(':') + parts.at(2);
}

QString crashText(const std::exception_ptr &error)
{
    QStringList frames;
    for (const QString &location : TracedException::locationsOf(error))
        frames << abbreviateFrame(location);
    return frames.join(QStringLiteral(", ")) + QStringLiteral(": ") + TracedException::textOf(error);
}

QVariantMap crashScreenTexts(const QString &localeName)
{
    if (localeName.split(QLatin1Char('_')).contains(QLatin1String("zh")))
        return { { QStringLiteral("titleText"), QStringLiteral("出错了！！！") },
            { QStringLiteral("messageText"), QStringLiteral("请联系支持以获取更多信息") },
            { QStringLiteral("errorLabel"), QStringLiteral("错误") } };
    return { { QStringLiteral("titleText"), QStringLiteral("Something went wrong !!!") },
        { QStringLiteral("messageText"), QStringLiteral("Contact support for more information") },
        { QStringLiteral("errorLabel"), QStringLiteral("Error") } };
}

void mountCrashScreen(AppShell &shell, const QString &text)
{
    QVariantMap properties = crashScreenTexts(QLocale::system().name());
    properties.insert(QStringLiteral("stageText"), AppValues::startupStageText());
    properties.insert(QStringLiteral("crashText"), text);
    try {
        shell.mount(QStringLiteral("CrashScreen"), properties);
    } catch (const std::exception &e) {
        qCritical(
            "start-up failed (%s) and the crash screen cannot be shown: %s", qPrintable(text), e.what());
    }
}
