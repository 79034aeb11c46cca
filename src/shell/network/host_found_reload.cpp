/*
 * Refreshes what hangs on the server once a host is known, arranged around the user step.
 * Translations start before it; device registration, the node list and the entitlements start
 * after it. The node list is left to run by itself, while translations and entitlements are
 * awaited last so that they overlap with the other work.
 */
#include "shell/network/host_found_reload.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "api/translation_fetch.h"
#include "connection/node_model.h"
#include "connection/vpn_model.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "shell/routes/root_models.h"

QCoro::Task<> reloadServerData(HostFoundReload how)
{
    const RootModels models = rootModels();
    ApiService &api = ApiService::instance();
    // The service belongs to the app's graph, which may go while the user
    // reloads.
    QPointer<ApiService> service(&api);
    const std::optional<std::chrono::milliseconds> timeout = how.user.timeout;
    std::optional<QCoro::Task<std::optional<QString>>> translations;
    // A QCoro task starts running when it is created, so the fetch is under way from here; the
    // optional only keeps it for the await at the end.
    if (models.locale) {
        QCoro::Task<std::optional<QString>> load = loadRemoteTranslations(*models.locale, api, {}, timeout);
        if (how.waitForTranslations)
            translations.emplace(std::move(load));
        else
            spawnGuarded(std::move(load));
    }

    // Turns null if the model is destroyed during one of the awaits, which is why it is tested
    // again at each later use.
    QPointer<UserModel> user = models.user;
    std::optional<User> remembered;
    if (user) {
        QCoro::Task<std::optional<User>> reload = reloadUser(*user, how.user);
        remembered = co_await std::move(reload);
    }
    if (how.afterUser)
        how.afterUser();
    if (how.registerDevice && service)
        startDeviceRegistration(*service, ServiceRegistry::instance().find<PrefsStore>());
    // The node list retests its nodes while the user has plan time left.
    if (models.nodes)
        spawnGuarded(
            models.nodes->loadNodes(false, user && user->timeLeft() >= std::chrono::seconds(1), timeout));
    // Stays empty when the user or the access model is missing. The entitlement reload gets what
    // the user step returned, so it cannot start earlier.
    std::optional<QCoro::Task<>> access;
    if (user && models.access)
        access.emplace(reloadEntitlements(*user, *models.access, remembered, timeout));
    // A missing user model counts as signed out too.
    if (how.disconnectWhenSignedOut && !(user && user->isSignedIn())) {
        if (VpnModel *vpn = ServiceRegistry::instance().find<VpnModel>())
            spawnGuarded(vpn->disconnect());
    }
    if (how.clearModeTips) {
        for (const char *tip : { "hideRouteModeTip", "hideDNSModeTip" }) {
            if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>()) {
                QCoro::Task<bool> removal = prefs->remove(QString::fromLatin1(tip));
                co_await std::move(removal);
            }
        }
    }
    // An exception from the translations leaves through here to the caller, and the entitlements
    // are then no longer waited for.
    if (translations)
        co_await std::move(*translations);
    if (access)
        co_await std::move(*access);
}
