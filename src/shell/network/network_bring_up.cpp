/*
 * Leads from no usable API host to a working app. bringUpNetwork claims a process-wide flag and
 * starts discovery, whose callbacks lead to one reload of the server's data or to the failure
 * dialog, and from there possibly to a repair and another bring-up. A shared Run keeps the state
 * of one call alive across coroutines and callbacks; its end() has to be reached on every path,
 * because the flag it clears blocks further bring-ups. The retry timer enters through a silent
 * bring-up, while the domain check calls discovery directly and leaves the flag alone.
 */
#include "shell/network/network_bring_up.h"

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
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/network_connectivity.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/consent_dialog_state.h"
#include "shell/network/default_app_id.h"
#include "shell/network/host_found_reload.h"
#include "shell/network/network_repair.h"
#include "shell/page/loading_overlay.h"
#include "shell/routes/root_models.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

bool &runningFlag()
{
    static bool running = false;
    return running;
}

// One bring-up call: its options, its overlay and how far it came.
struct Run
{
    BringUpOptions options;
    QPointer<LoadingOverlay> overlay;
    bool reloadStarted = false;
    bool failed = false;
    bool ended = false;

    // Several paths can reach this for the same run, so only the first call acts. A repeated one
    // could otherwise clear the flag while a newer bring-up holds it.
    void end()
    {
        if (ended)
            return;
        ended = true;
        runningFlag() = false;
        if (overlay) {
            overlay->dismiss();
            overlay->deleteLater();
        }
    }
};

PrefsStore *prefs()
{
    return ServiceRegistry::instance().find<PrefsStore>();
}

// The removal is not awaited, so the caller goes on before it has finished.
void removeSetting(const QString &key)
{
    if (PrefsStore *store = prefs())
        spawnGuarded(store->remove(key));
}

bool rootMounted()
{
    return rootNavigatorKey().currentNavigator() != nullptr;
}

QString modeOf(const Run &run)
{
    return run.options.hostGet ? QStringLiteral("host_get") : QStringLiteral("brain_reset");
}

// The mode is the prefix of the text keys: "host_get" with success looks up
// "host_get_success_title" and "host_get_success_msg". It is taken by value because the coroutine
// outlives the caller's string.
QCoro::Task<> showResultDialog(QString mode, bool success)
{
    PopupDialogState *state = nullptr;
    if (success) {
        state = new PopupDialogState;
        state->setHeaderView(QStringLiteral("SuccessDialogIcon"));
        state->setTitle(translated(mode + QStringLiteral("_success_title")));
        state->setMessage(translated(mode + QStringLiteral("_success_msg"), QString()));
    } else {
        state = errorDialog(translated(mode + QStringLiteral("_failed_title")));
        state->setMessage(translated(mode + QStringLiteral("_failed_msg"), QString()));
    }
    QString view = QStringLiteral("PopupDialog");
    co_await DialogHost::instance().show(std::move(view), state);
}

// Not awaited by the reload, so the bring-up can end while the question is still open. A refusal
// stores nothing, and the next reload asks again.
QCoro::Task<> askConsentLater()
{
    co_await QCoro::sleepFor(NetworkBringUp::timing().consentDelay);
    if (!rootMounted())
        co_return;
    if (co_await NetworkBringUp::showConsentDialog()) {
        if (PrefsStore *store = prefs())
            co_await store->setBool(QStringLiteral("privacyPolicyAgreed"), true);
    }
}

// Started from the discovery callback without being awaited, so it catches its own errors and ends
// the run on success and failure alike. The order matters: the configuration is fetched after the
// app id is settled, and the server's data is loaded only after the configuration and, for a
// changed id, the secure storage are in place.
QCoro::Task<> reloadAfterHostFound(std::shared_ptr<Run> run)
{
    const bool brainReset = !run->options.hostGet;
    const QString mode = modeOf(*run);
    try {
        // Without the stored host, checkHosts no longer treats a host as pinned.
        removeSetting(QStringLiteral("host"));
        bool appIdChanged = false;
        if (brainReset) {
            appIdChanged = co_await restoreDefaultAppId();
            if (VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>())
                co_await vpn->disconnect();
        }
        ApiService::instance().clearFetchTimes();
        const RemoteConfig::FetchResult config = co_await RemoteConfig::fetchRemoteConfig();
        // The fetch reports an error in its result; rethrowing it joins the common failure path
        // below.
        if (config.failed())
            std::rethrow_exception(config.error);
        if (appIdChanged) {
            // The keychain is named after the app id.
            SecureStorage::registerForAppId();
            co_await ServiceRegistry::instance().waitFor<SecureStorage>();
            removeSetting(QStringLiteral("app"));
        }
        HostFoundReload reload;
        reload.clearModeTips = brainReset;
        QCoro::Task<> data = reloadServerData(std::move(reload));
        co_await std::move(data);
        // The overlay goes now, but the run still counts as running until the navigation and the
        // waits below are done.
        if (run->overlay)
            run->overlay->dismiss();

        if (brainReset && shellNavigatorKey().currentNavigator()) {
            if (Router *router = rootNavigatorKey().currentRouter()) {
                router->goNamed(QStringLiteral("home"));
                // The predicate matches no entry, so popUntil is given no place to stop.
                router->popUntil([](const RouterEntry &) { return false; });
            }
        }

        const bool agreed = NetworkBringUp::isPrivacyPolicyAgreed();
        // A silent run with consent already given has nothing to show and skips the wait. Without
        // consent even a silent run asks, since silent holds back only the result dialog.
        if (!run->options.silent || !agreed) {
            const NetworkBringUp::Timing &timing = NetworkBringUp::timing();
            co_await QCoro::sleepFor(timing.contextPoll);
            const bool mounted = co_await waitForRootMounted(timing.contextPolls, timing.contextPoll);
            if (mounted && !run->options.silent)
                spawnGuarded(showResultDialog(mode, true));
            if (!agreed)
                spawnGuarded(askConsentLater());
        }
        run->end();
    } catch (...) {
        debugLog(TracedException::textOf(std::current_exception()));
        run->end();
        // A failed "host_get" is reported only while the app context is not ready, a failed
        // "brain_reset" either way. The run has ended by now, so a new bring-up can start while
        // the dialog is open.
        if (!run->options.silent && rootMounted() && (brainReset || !appContextReady()))
            spawnGuarded(showResultDialog(mode, false));
    }
}

void onBringUpFailed(const std::shared_ptr<Run> &run, const QList<QJsonObject> &errors)
{
    // The run ends before the dialog is started, because the dialog can lead to a repair and a new
    // bring-up, which would return at once if the flag were still set. The failed mark tells
    // bringUpNetwork that this outcome has been handled.
    run->failed = true;
    run->end();
    if (!run->options.silent)
        spawnGuarded(NetworkBringUp::onHostListResult(errors, run->options.note));
}

// A true result counts only when the repair was offered. Whether or not the repair works, a
// bring-up that is not silent follows; a failed repair only adds its text as the note.
QCoro::Task<> repairThenRetry(QVariant result, bool offerRepair)
{
    if (!result.toBool() || !offerRepair || !rootMounted())
        co_return;
    // Quiet: a failed repair is told by the bring-up's own failure dialog.
    QCoro::Task<bool> repair = NetworkRepair::repairNetwork(RepairContext::root(), true);
    const bool repaired = co_await std::move(repair);
    BringUpOptions options;
    if (!repaired)
        options.note = translated(QStringLiteral("repair_network_fail_msg"), QString());
    co_await NetworkBringUp::bringUpNetwork(options);
}

} // namespace

NetworkBringUp::Timing &NetworkBringUp::timing()
{
    static Timing t;
    return t;
}

bool NetworkBringUp::running()
{
    return runningFlag();
}

QCoro::Task<> NetworkBringUp::bringUpNetwork(BringUpOptions options)
{
    // A second call returns at once and does not wait for the first. No await lies between this
    // test and setting the flag, so two calls on one thread cannot both pass.
    if (runningFlag())
        co_return;
    if (!rootMounted())
        co_return;
    runningFlag() = true;
    auto run = std::make_shared<Run>();
    run->options = std::move(options);
    // A silent run creates the overlay too but does not show it; Run::end disposes of it in both
    // cases.
    run->overlay = new LoadingOverlay;
    if (!run->options.silent)
        spawnGuarded(run->overlay->show());
    // The retry timer and the failure path of the reload both test this state, so it has to be
    // cleared before discovery starts.
    setAppContextReady(false);

    // One reload per bring-up, however often discovery reports a host.
    std::function<void()> onFound = [run] {
        // The second test covers a host reported after the run has failed: onBringUpFailed ended
        // it, so no reload starts.
        if (run->reloadStarted || run->ended)
            return;
        run->reloadStarted = true;
        spawnGuarded(reloadAfterHostFound(run));
    };
    DiscoveryOptions discovery;
    discovery.onAllFailed = [run](const QList<QJsonObject> &errors) { onBringUpFailed(run, errors); };
    try {
        QCoro::Task<> running = ServerDiscovery::discoverHosts(std::move(onFound), std::move(discovery));
        co_await std::move(running);
    } catch (...) {
        // An exception from discovery itself is only logged and ends the run without the failure
        // dialog that onAllFailed leads to.
        debugLog(TracedException::textOf(std::current_exception()));
        run->end();
        co_return;
    }
    // Discovery may end with a ready host without calling either callback;
    // the bring-up ends all the same.
    if (!run->reloadStarted && !run->failed)
        run->end();
}

bool NetworkBringUp::isNetworkFailure(const QJsonValue &raw)
{
    if (!raw.isObject())
        return false;
    const QJsonObject error = raw.toObject();
    const QString type = error.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("ClientException"))
        return true;
    if (type != QLatin1String("KORVException"))
        return false;
    // Going through QVariant accepts the code as a number or as text, so 6001 and "6001" both
    // match.
    const QString code = error.value(QStringLiteral("code")).toVariant().toString();
    return code == QLatin1String("6001") || code == QLatin1String("6002") || code == QLatin1String("6003");
}

// Each failure adds one paragraph in list order, and a single network failure among them is enough
// for the repair offer. Three failures, one of them with the raw type "ClientException", give
// three paragraphs and, in helper mode, the offer; a note makes a fourth paragraph.
NetworkBringUp::FailureDialog NetworkBringUp::hostFailureContent(
    const QList<QJsonObject> &errors, const QString &note, bool helperMode)
{
    FailureDialog content;
    bool networkFailure = false;
    for (const QJsonObject &failure : errors) {
        const QJsonObject error = failure.value(QStringLiteral("error")).toObject();
        content.paragraphs << error.value(QStringLiteral("message")).toString();
        networkFailure = networkFailure || isNetworkFailure(error.value(QStringLiteral("raw")));
    }
    content.offerRepair = networkFailure && helperMode;
    if (!note.isEmpty())
        content.paragraphs << note;
    return content;
}

QCoro::Task<> NetworkBringUp::onHostListResult(QList<QJsonObject> errors, QString note, bool waitForNetwork)
{
    if (errors.isEmpty())
        co_return;
    const FailureDialog content = hostFailureContent(errors, note, usesTunnelHelper());
    // When a connection shows up in time, a silent bring-up takes the place of the dialog, and
    // device registration starts after it whatever its outcome. Without a connection the dialog is
    // shown as usual.
    if (waitForNetwork) {
        if (co_await waitForConnectivity()) {
            BringUpOptions silent;
            silent.silent = true;
            co_await bringUpNetwork(silent);
            startDeviceRegistration(ApiService::instance(), prefs());
            co_return;
        }
    }
    if (!rootMounted())
        co_return;
    PopupDialogState *state = errorDialog(translated(QStringLiteral("host_get_failed_title")));
    state->setExtraParagraphs(content.paragraphs);
    // The repair offer changes the button and the close icon together: when the button starts a
    // repair, the icon is the way to decline it.
    state->setDismissLabel(content.offerRepair
            ? translated(QStringLiteral("repair_network"))
            : LocaleModel::instance().translateFirst(
                { QStringLiteral("retry_hosts_check"), QStringLiteral("popup_dismiss") }));
    state->setCloseButton(content.offerRepair);
    QString view = QStringLiteral("PopupDialog");
    const QVariant result = co_await DialogHost::instance().show(std::move(view), state);
    co_await repairThenRetry(result, content.offerRepair);
}

bool NetworkBringUp::hasConnectivity()
{
    return ServiceRegistry::instance().get<ConnectivityProbe>().hasConnectivity();
}

QCoro::Task<bool> NetworkBringUp::waitForConnectivity()
{
    // The pause also follows the last failed check, so with the defaults of 10 checks and 2000 ms
    // the answer false comes after about 20 seconds.
    for (int i = 0; i < timing().connectivityChecks; ++i) {
        if (hasConnectivity())
            co_return true;
        co_await QCoro::sleepFor(timing().connectivityPause);
    }
    co_return false;
}

void NetworkBringUp::bringUpRetryTimer(QTimer &slot)
{
    // A repeated call must not add a second handler, or each timeout would run the code twice. The
    // disconnect drops all receivers of this timer's timeout signal, including those connected
    // elsewhere.
    slot.stop();
    QObject::disconnect(&slot, &QTimer::timeout, nullptr, nullptr);
    if (appContextReady())
        return;
    slot.setSingleShot(false);
    slot.setInterval(timing().retryInterval);
    // The timer is also the context object, so the connection and the captured pointer do not
    // outlive it.
    QObject::connect(&slot, &QTimer::timeout, &slot, [timer = &slot] {
        if (appContextReady()) {
            timer->stop();
            return;
        }
        BringUpOptions silent;
        silent.silent = true;
        // A timeout during a running bring-up has no effect, since bringUpNetwork returns when the
        // flag is set.
        spawnGuarded(bringUpNetwork(silent));
    });
    // The first attempt comes one full interval later, after 60 seconds by default.
    slot.start();
}

void NetworkBringUp::checkHosts()
{
    std::optional<QString> stored;
    try {
        if (PrefsStore *store = prefs())
            stored = store->getString(QStringLiteral("host"));
    } catch (...) {
        // Another type is no pinned host.
    }
    // A stored host counts as pinned only while it is also the one in use. With "a" stored and "b"
    // current, discovery runs unpinned and the callback below does nothing.
    const bool pinned = stored && !stored->isEmpty() && *stored == currentApiHost();
    const int minutes = configInteger(QStringLiteral("domain_check_period"), 2);
    DiscoveryOptions options;
    options.pinned = pinned;
    options.minInterval = std::chrono::minutes(minutes);
    const QString host = pinned ? *stored : QString();
    // Captured by value because discovery can go on after checkHosts has returned.
    auto keepStoredHost = [pinned, host] {
        if (!pinned)
            return;
        setCurrentHost(host);
        updateHostInList();
    };
    spawnGuarded(ServerDiscovery::discoverHosts(keepStoredHost, std::move(options)));
}

bool NetworkBringUp::isPrivacyPolicyAgreed()
{
    // A missing store, a missing value and a read that throws all count as not agreed, so the
    // question is asked again when in doubt.
    try {
        if (PrefsStore *store = prefs())
            return store->getBool(QStringLiteral("privacyPolicyAgreed")).value_or(false);
    } catch (...) { }
    return false;
}

QCoro::Task<bool> NetworkBringUp::showConsentDialog()
{
    QString view = QStringLiteral("PrivacyConsentDialog");
    const QVariant result
        = co_await DialogHost::instance().show(std::move(view), new ConsentDialogState, false);
    co_return result.toBool();
}

// A bring-up still in progress is not stopped; only the flag and the timings go back to their
// initial values.
void NetworkBringUp::resetForTests()
{
    runningFlag() = false;
    timing() = Timing {};
}
