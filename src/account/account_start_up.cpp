/*
 * Carries out the account steps around start-up and the return to the foreground. reloadUser hands
 * its remembered user to reloadEntitlements, and an empty result tells that step to load nothing.
 * Objects that may vanish during a wait are held through QPointer and tested again afterwards.
 * Tunnel switch-offs, logouts and the device registration are spawned, so no step waits for them.
 */
#include "account/account_start_up.h"

#include "account/access_model.h"
#include "account/device_registration.h"
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "connection/vpn_model.h"
#include "core/app_log.h"
#include "core/user_traffic.h"
#include "platform/guarded_zone.h"

#include <QPointer>

bool planUsedUp(const UserModel &users)
{
    return users.timeLeft() < std::chrono::seconds(1) || trafficUsedUp(users.user());
}

QCoro::Task<> awaitStoredUserAndGateTunnel(UserModel &users, VpnModel *vpn)
{
    QPointer<UserModel> model(&users);
    QPointer<VpnModel> tunnel(vpn);
    QCoro::Task<std::optional<User>> stored = users.storedUserLoad();
    co_await std::move(stored);
    // The plan is judged only after the stored user has loaded; before that, a missing user would
    // count as used up and the tunnel would be dropped too early.
    if (model && tunnel && planUsedUp(*model))
        spawnGuarded(tunnel->disconnect());
}

QCoro::Task<std::optional<User>> reloadUser(UserModel &users, UserReload how)
{
    QPointer<UserModel> model(&users);
    if (how.readStoredUser) {
        QCoro::Task<std::optional<User>> stored = users.loadStoredUser();
        co_await std::move(stored);
        if (!model)
            co_return std::nullopt;
    }
    // Shared with onError below, which runs during the refresh and may empty it; the coroutine
    // then returns the emptied value.
    auto remembered = std::make_shared<std::optional<User>>(model->user());
    if (!model->isSignedIn())
        co_return *remembered;
    UserRefreshOptions options;
    options.timeout = how.timeout;
    // The reload decides what a failure means; no session-end dialog.
    options.useErrorMessage = false;
    const bool anyFailure = how.signOutOnAnyFailure;
    options.onError = [model, remembered, anyFailure](std::exception_ptr error) {
        try {
            // With signOutOnAnyFailure off, a time-out leaves the remembered user in place, so the
            // entitlement step can still use its token. Only an invalid session empties it.
            if (!model || !appContextReady() || !(anyFailure || UserModel::isInvalidSessionError(error)))
                return;
            remembered->reset();
            debugLog(QStringLiteral("User failed to get user status, user is not logged in"));
            spawnGuarded(model->logout(true));
        } catch (...) { }
    };
    if (how.refreshCheckIn) {
        options.onDone = [model](const std::optional<User> &) {
            if (model)
                model->refreshCheckInStatus();
        };
    }
    QCoro::Task<> refresh = model->refreshUser(options);
    co_await std::move(refresh);
    co_return *remembered;
}

void startDeviceRegistration(ApiService &api, PrefsStore *prefs)
{
    spawnGuarded(registerDevice(api, prefs));
}

QCoro::Task<> reloadEntitlements(UserModel &users, AccessModel &access, std::optional<User> remembered,
    std::optional<std::chrono::milliseconds> timeout)
{
    // A failure that signed out forgot the remembered user: its token is no
    // longer any good.
    if (!users.isSignedIn() || !remembered)
        co_return;
    QCoro::Task<> load = access.load(remembered->token, timeout);
    co_await std::move(load);
}

QCoro::Task<> refreshUserOnResume(UserModel &users, VpnModel *vpn)
{
    // Read once, so that the tunnel decision and the refresh interval below rest on the same
    // answer.
    const bool noTimeLeft = users.timeLeft() < std::chrono::seconds(1);
    if (vpn && vpn->connected() && noTimeLeft)
        spawnGuarded(vpn->disconnect());
    if (!users.isSignedIn())
        co_return;
    UserRefreshOptions options;
    // Without plan time the shorter interval applies, so a return 20 seconds after the last
    // refresh may ask again; with time left it has to be 300 seconds.
    options.interval = noTimeLeft ? kResumeRefreshIntervalNoTime : kResumeRefreshInterval;
    QCoro::Task<> refresh = users.refreshUser(options);
    co_await std::move(refresh);
}
