/*
 * Repairs the connection by taking the tunnel down, asking the tunnel helper for a repair in
 * helper mode, and probing the current host until the outcome is something other than a network
 * failure or the checks run out. If the host stays silent or the app context is not ready,
 * discovery runs and a host it finds leads to one more probe. A shared Run carries the latest
 * outcome and whether the tunnel was up before, so that an answered probe can bring it back.
 */
#include "shell/network/network_repair.h"

#include "api/api_host_state.h"
#include "api/server_discovery.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/app_log.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/shared_completion.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/network_bring_up.h"
#include "shell/page/loading_overlay.h"

#include <QCoroTimer>
#include <QPointer>

#include <memory>

namespace {

// Every task below is named before it is awaited: this compiler may destroy
// a temporary argument of a co_await expression twice.

// One repair run.
struct Run
{
    RepairContext context;
    bool wasConnected = false;
    // Starts as a failure, so an exception before the first check has finished counts as a failed
    // repair.
    int checkResult = NetworkRepair::NetworkFailed;
};

VpnModel *vpnModel()
{
    return ServiceRegistry::instance().find<VpnModel>();
}

QCoro::Task<> prepareRepair(std::shared_ptr<Run> run)
{
    VpnModel *vpn = vpnModel();
    if (!vpn)
        co_return;
    QPointer<VpnModel> guard(vpn);
    // Has to be read before the disconnect; afterwards repairHostCheck could not tell whether
    // there was a tunnel to bring back.
    run->wasConnected = vpn->connected();
    co_await vpn->disconnect(false);
    // The model may be destroyed while the disconnect is awaited, so the guard is tested before it
    // is used again.
    if (guard && vpn->helperMode())
        co_await vpn->invokeVpnChannel(QStringLiteral("repair_network"));
}

QCoro::Task<> reconnect()
{
    VpnModel *vpn = vpnModel();
    if (!vpn)
        co_return;
    QPointer<VpnModel> guard(vpn);
    // The three steps run together; the connect waits for all of them.
    QCoro::Task<> token = vpn->sendToken();
    QCoro::Task<> node = vpn->applyNode();
    QCoro::Task<> routing = vpn->applyRoutingMode();
    co_await std::move(token);
    co_await std::move(node);
    co_await std::move(routing);
    if (guard)
        co_await vpn->connect(true);
}

QCoro::Task<int> repairHostCheck(std::shared_ptr<Run> run)
{
    QCoro::Task<ProbeResult> probe = ServerDiscovery::probeHost(currentApiHost(), {});
    const ProbeResult result = co_await std::move(probe);
    // The context may have gone away during the probe. Gone is not a network failure, so the loop
    // in repairNetwork stops on it.
    if (!run->context.isMounted())
        co_return NetworkRepair::Gone;
    const NetworkRepair::CheckResult outcome = NetworkRepair::checkResultOf(result);
    if (outcome != NetworkRepair::Answered)
        co_return outcome;
    // Only a tunnel that was up before the repair and is down now is reconnected; one the user had
    // switched off stays off.
    if (VpnModel *vpn = vpnModel(); vpn && run->wasConnected && !vpn->connected())
        co_await reconnect();
    co_return NetworkRepair::Answered;
}

QCoro::Task<> discoverAndRecheck(std::shared_ptr<Run> run)
{
    // The callback and this coroutine share the optional, and a value in it means that a recheck
    // has started. Further hosts reported by discovery are then ignored.
    auto recheck = std::make_shared<std::optional<SharedCompletion>>();
    std::function<void()> onFound = [run, recheck] {
        if (*recheck)
            return;
        recheck->emplace();
        SharedCompletion done = **recheck;
        // The lambda captures nothing and takes its state as parameters, which are kept in the
        // coroutine frame. Captures would live in the temporary lambda and be gone once the
        // coroutine is suspended.
        spawnGuarded([](std::shared_ptr<Run> r, SharedCompletion finished) -> QCoro::Task<> {
            try {
                QCoro::Task<int> check = repairHostCheck(r);
                r->checkResult = co_await std::move(check);
            } catch (...) {
                r->checkResult = NetworkRepair::NetworkFailed;
            }
            // Reached after a caught exception as well; without it the wait at the end of
            // discoverAndRecheck would not finish.
            finished.complete();
        }(run, done));
    };
    try {
        QCoro::Task<> discovery = ServerDiscovery::discoverHosts(std::move(onFound));
        co_await std::move(discovery);
    } catch (...) {
        debugLog(TracedException::textOf(std::current_exception()));
    }
    // Discovery can return while the recheck still runs, so its completion is awaited before
    // repairNetwork reads checkResult. If no host was reported, the earlier result stands.
    if (*recheck) {
        SharedCompletion done = **recheck;
        co_await done;
    }
}

} // namespace

RepairContext RepairContext::root()
{
    return { [] { return rootNavigatorKey().currentNavigator() != nullptr; } };
}

NetworkRepair::Timing &NetworkRepair::timing()
{
    static Timing t;
    return t;
}

bool NetworkRepair::isNetworkFailure(const QJsonValue &raw)
{
    return NetworkBringUp::isNetworkFailure(raw);
}

bool NetworkRepair::isTimeout(const QJsonValue &raw)
{
    if (!raw.isObject())
        return false;
    const QString code = raw.toObject().value(QStringLiteral("code")).toVariant().toString();
    return code == QLatin1String("9408") || code == QLatin1String("6004");
}

// Network failures are tested before time-outs. A "KORVException" with code 6002 gives
// NetworkFailed, one with 6004 gives TimedOut and one with 500 gives Answered, while a
// "ClientException" is NetworkFailed whatever its code.
NetworkRepair::CheckResult NetworkRepair::checkResultOf(const std::optional<QJsonObject> &probe)
{
    if (!probe)
        return Answered;
    const QJsonValue error = probe->value(QStringLiteral("error"));
    if (!error.isObject())
        return Answered;
    const QJsonValue raw = error.toObject().value(QStringLiteral("raw"));
    if (isNetworkFailure(raw))
        return NetworkFailed;
    // No answer in time is not an answer: the tunnel must not come back on it.
    if (isTimeout(raw))
        return TimedOut;
    // An error reply came from the host, so the host is there.
    return Answered;
}

QCoro::Task<bool> NetworkRepair::repairNetwork(RepairContext context, bool quietFailure)
{
    auto run = std::make_shared<Run>();
    run->context = std::move(context);
    QPointer<LoadingOverlay> overlay = new LoadingOverlay;
    spawnGuarded(overlay->show());
    try {
        QCoro::Task<> prepare = prepareRepair(run);
        co_await std::move(prepare);
        // A copy, so that changing the shared timing during a pause does not alter a repair under
        // way.
        const Timing pace = timing();
        for (int attempt = 0; attempt < pace.checks; ++attempt) {
            if (attempt > 0)
                co_await QCoro::sleepFor(pace.pause);
            QCoro::Task<int> check = repairHostCheck(run);
            run->checkResult = co_await std::move(check);
            // Only a network failure is worth another check; an answer, a time-out and a lost
            // context all end the loop.
            if (run->checkResult != NetworkFailed)
                break;
        }
        const bool hostSilent = run->checkResult == NetworkFailed || run->checkResult == TimedOut;
        // Even an answered check leads to discovery while the app context is not ready, and the
        // recheck may then replace the result.
        if (hostSilent || !appContextReady()) {
            QCoro::Task<> discovery = discoverAndRecheck(run);
            co_await std::move(discovery);
        }
    } catch (...) {
        // After an exception the last checkResult decides, which is NetworkFailed if the
        // preparation already threw.
        debugLog(TracedException::textOf(std::current_exception()));
    }
    if (overlay) {
        overlay->dismiss();
        overlay->deleteLater();
    }
    const bool success = run->checkResult == Answered;
    // quietFailure holds back only the failure dialog. The dialog is not awaited, so the caller
    // gets the result without waiting for the user to close it.
    if (run->context.isMounted() && (success || !quietFailure)) {
        QString view = QStringLiteral("PopupDialog");
        spawnGuarded(DialogHost::instance().show(std::move(view), repairNetworkResultDialog(success)));
    }
    co_return success;
}

QCoro::Task<QVariant> NetworkRepair::showRepairNetworkDialog(RepairContext context)
{
    if (!context.isMounted())
        co_return QVariant();
    auto *state = new PopupDialogState;
    const LocaleModel &locale = LocaleModel::instance();
    state->setTitle(
        locale.translateFirst({ QStringLiteral("repair_network_title"), QStringLiteral("repair_network") }));
    state->setMessage(translated(QStringLiteral("repair_network_desc"), QString()));
    state->setDismissLabel(translated(QStringLiteral("repair_network")));
    state->setCloseButton(true);
    QString view = QStringLiteral("PopupDialog");
    co_return co_await DialogHost::instance().show(std::move(view), state);
}

void NetworkRepair::onRepairConfirmed(const QVariant &result, RepairContext context)
{
    // The type is tested too, because QVariant also turns a text such as "share" into true.
    if (!(result.typeId() == QMetaType::Bool && result.toBool()))
        return;
    spawnGuarded(repairNetwork(std::move(context)));
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("repair_network"));
}

// Completes once the dialog is closed and a confirmed repair has been started; the repair then
// runs on by itself.
QCoro::Task<> NetworkRepair::confirmAndRepair(RepairContext context)
{
    // The context is copied here because it is needed again after the dialog.
    QCoro::Task<QVariant> dialog = showRepairNetworkDialog(context);
    const QVariant result = co_await std::move(dialog);
    onRepairConfirmed(result, std::move(context));
}
