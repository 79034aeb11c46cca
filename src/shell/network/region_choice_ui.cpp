/*
 * Builds the callbacks through which a region choice shows its overlay, dialogs and page changes.
 * The two overlay callbacks share one slot through a shared pointer, so it lives as long as a
 * callback or a running overlay coroutine holds it. Showing fills the slot and starts the
 * coroutine; dismissing only asks the overlay to close, and the coroutine then empties the slot
 * and runs what was queued. The router is looked up again at each call that needs it, so its
 * absence is handled there.
 */
#include "shell/network/region_choice_ui.h"

#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/location_upsell_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/routes/open_route.h"

#include <QPointer>

#include <memory>

namespace {

// One overlay at a time; the callbacks wait for it to close.
struct OverlaySlot
{
    QPointer<LoadingOverlay> overlay;
    std::vector<std::function<void()>> afterClosed;
};

QCoro::Task<> runOverlay(std::shared_ptr<OverlaySlot> slot, QPointer<LoadingOverlay> overlay, QString message,
    QString dismissLabel, std::function<void()> onDismiss)
{
    const QVariant result = co_await overlay->show(std::move(message), std::move(dismissLabel));
    // A finished run must not clear a slot that already holds a newer overlay. The slot is emptied
    // and the list moved out before the callbacks run, so a callback may show another overlay or
    // queue more work without changing the list being walked.
    if (slot->overlay == overlay) {
        slot->overlay.clear();
        auto callbacks = std::move(slot->afterClosed);
        slot->afterClosed.clear();
        for (auto &callback : callbacks)
            if (callback)
                callback();
    }
    if (overlay)
        overlay->deleteLater();
    // Only the overlay's own dismiss button gives true; a close through dismissOverlay skips this.
    // It comes after the queued callbacks.
    if (result.toBool() && onDismiss)
        onDismiss();
}

QCoro::Task<> showNoServer()
{
    QString view = QStringLiteral("PopupDialog");
    co_await DialogHost::instance().show(std::move(view), regionNoServerDialog());
}

} // namespace

QCoro::Task<QVariant> showLocationUpsellDialog(QString kind, QString userType)
{
    QString view = QStringLiteral("LocationUpsellDialog");
    co_return co_await DialogHost::instance().show(std::move(view), new LocationUpsellState(kind, userType));
}

PopupDialogState *regionNoServerDialog()
{
    return errorDialog(LocaleModel::instance().translate(QStringLiteral("region_no_server")));
}

RegionChoiceUi makeRegionChoiceUi(std::function<void()> updateTrayMenu)
{
    auto slot = std::make_shared<OverlaySlot>();
    RegionChoiceUi ui;
    ui.showOverlay
        = [slot](const QString &message, const QString &dismissLabel, std::function<void()> onDismiss) {
              // A second request while an overlay is up is dropped whole: its message and its
              // onDismiss are not kept.
              if (slot->overlay)
                  return;
              QPointer<LoadingOverlay> overlay = new LoadingOverlay;
              slot->overlay = overlay;
              spawnGuarded(runOverlay(slot, overlay, message, dismissLabel, std::move(onDismiss)));
          };
    ui.dismissOverlay = [slot](std::function<void()> afterClosed) {
        // With nothing to close, the callback runs at once, before this call returns.
        if (!slot->overlay) {
            if (afterClosed)
                afterClosed();
            return;
        }
        // Queued ahead of dismiss(), so the callback is in the list however soon the overlay
        // closes.
        if (afterClosed)
            slot->afterClosed.push_back(std::move(afterClosed));
        slot->overlay->dismiss();
    };
    ui.showUpsell = [](QString kind, QString userType) {
        return showLocationUpsellDialog(std::move(kind), std::move(userType));
    };
    ui.openUpsellTarget = [](QVariant result, QVariantMap routeArguments) {
        openUpsellTarget(rootRouteContext(), result, routeArguments);
    };
    ui.showNoServer = [] { spawnGuarded(showNoServer()); };
    ui.contextMounted = [] {
        Router *router = DialogHost::router();
        return router && router->isMounted();
    };
    ui.popPage = [] {
        Router *router = DialogHost::router();
        if (router && router->canPop())
            router->pop();
    };
    ui.translate = [](const QString &key) { return LocaleModel::instance().translate(key, QString()); };
    ui.updateTrayMenu = std::move(updateTrayMenu);
    return ui;
}
