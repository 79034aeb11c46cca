#include "account/account_start_up.h"

#include "account/access_model.h"
#include "account/device_registration.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "connection/vpn_model.h"
#include "core/app_log.h"
#include "platform/guarded_zone.h"

#include <QPointer>

bool planUsedUp(const UserModel &users)
{
    return users.timeLeft() < std::chrono::seconds(1)
        || remainingTrafficText(users.user()) == QLatin1String("0 B");
}

namespace {

// A refused session during a reload ends it quietly: no dialog, no revoke.
std::function<void(std::exception_ptr)> silentSignOut(UserModel &users, std::function<void()> then = {})
{
    QPointer<UserModel> model(&users);
    return [model, then](std::exception_ptr error) {
        try {
            if (!model || !appContextReady() || !UserModel::isInvalidSessionError(error))
                return;
            if (then)
                then();
            spawnGuarded(model->logout(true));
        } catch (...) { }
    };
}
} // namespace

QCoro::Task<> awaitStoredUserAndGateTunnel(UserModel &users, VpnModel *vpn)
{
    QPointer<UserModel> model(&users);
    QPointer<VpnModel> tunnel(vpn);
    QCoro::Task<std::optional<User>> stored = users.storedUserLoad();
    co_await std::move(stored);
    if (model && tunnel && planUsedUp(*model))
        spawnGuarded(tunnel->disconnect());
}

QCoro::Task<std::optional<User>> refreshUserAtStartUp(UserModel &users, std::chrono::milliseconds timeout)
{
    QPointer<UserModel> model(&users);
    auto remembered = std::make_shared<std::optional<User>>(users.user());
    if (!users.isSignedIn())
        co_return *remembered;
    UserRefreshOptions options;
    options.timeout = timeout;
    options.useErrorMessage = false;
    options.onError = silentSignOut(users, [remembered] {
        remembered->reset();
        debugLog(QStringLiteral("User failed to get user status, user is not logged in"));
    });
    options.onDone = [model](const std::optional<User> &) {
        if (model)
            model->refreshCheckInStatus();
    };
    QCoro::Task<> refresh = users.refreshUser(options);
    co_await std::move(refresh);
    co_return *remembered;
}

void startDeviceRegistration(ApiService &api, PrefsStore *prefs)
{
    spawnGuarded(registerDevice(api, prefs));
}

QCoro::Task<> loadEntitlementsAtStartUp(UserModel &users, AccessModel &access, VpnModel *vpn,
    std::optional<User> remembered, std::chrono::milliseconds timeout)
{
    if (!users.isSignedIn()) {
        if (vpn)
            spawnGuarded(vpn->disconnect());
        co_return;
    }
    // A refused session forgot the remembered user: its token is no longer any good.
    if (!remembered)
        co_return;
    QCoro::Task<> load = access.load(remembered->token, timeout);
    co_await std::move(load);
}

QCoro::Task<> reloadUserAfterHostFound(UserModel &users)
{
    QPointer<UserModel> model(&users);
    QCoro::Task<std::optional<User>> stored = users.loadStoredUser();
    co_await std::move(stored);
    if (!model || !model->isSignedIn())
        co_return;
    UserRefreshOptions options;
    options.useErrorMessage = false;
    options.onError = silentSignOut(*model);
    QCoro::Task<> refresh = model->refreshUser(options);
    co_await std::move(refresh);
}

QCoro::Task<> reloadEntitlementsAfterHostFound(UserModel &users, AccessModel &access)
{
    if (!users.isSignedIn())
        co_return;
    QCoro::Task<> load = access.load(users.user()->token);
    co_await std::move(load);
}

QCoro::Task<> refreshUserOnResume(UserModel &users, VpnModel *vpn)
{
    const bool noTimeLeft = users.timeLeft() < std::chrono::seconds(1);
    if (vpn && vpn->connected() && noTimeLeft)
        spawnGuarded(vpn->disconnect());
    if (!users.isSignedIn())
        co_return;
    UserRefreshOptions options;
    options.interval = noTimeLeft ? kResumeRefreshIntervalNoTime : kResumeRefreshInterval;
    QCoro::Task<> refresh = users.refreshUser(options);
    co_await std::move(refresh);
}
