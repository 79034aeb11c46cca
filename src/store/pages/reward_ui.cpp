/*
 * Forwards dialogs, the sign-in prompt, ads and the configuration fetch to the services behind
 * them, and runs the busy overlay from show to deletion.
 */
#include "store/pages/reward_ui.h"

#include "api/remote_config.h"
#include "content/ad_placement_shower.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/page/loading_overlay.h"

#include <QPointer>

namespace RewardUi {

QCoro::Task<QVariant> showDialog(QString view, QObject *state)
{
    return DialogHost::instance().show(std::move(view), state);
}

void showOverlay(LoadingOverlay *overlay)
{
    QPointer<LoadingOverlay> handle(overlay);
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension.
    spawnGuarded([](QPointer<LoadingOverlay> shown) -> QCoro::Task<> {
        if (!shown)
            co_return;
        QCoro::Task<QVariant> show = shown->show();
        co_await std::move(show);
        // The overlay's parent may have deleted it while it was shown, hence the second test.
        if (shown)
            shown->deleteLater();
    }(handle));
}

void requireAccount(Router *context, bool replace)
{
    spawnGuarded(showAccountRequiredDialog(context, replace));
}

void showAd(const QString &placement)
{
    ServiceRegistry::instance().get<AdPlacementShower>().showAd(placement);
}

QCoro::Task<> fetchRemoteConfig()
{
    RemoteConfig::FetchOptions options;
    options.interval = std::chrono::milliseconds(0);
    QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
    co_await std::move(fetch);
}

} // namespace RewardUi
