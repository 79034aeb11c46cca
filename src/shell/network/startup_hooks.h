#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class AccessModel;
class NodeModel;
class UserModel;

// What the user, entitlement, device, node, routing, repair and content work
// adds to start-up, the network bring-up and the return to the foreground.
// Each hook does nothing while it is unset; the owners set them when they land.
struct StartupHooks
{
    using Timeout = std::optional<std::chrono::milliseconds>;

    // UserModel.loadStoredUser: the saved user is loaded.
    std::function<QCoro::Task<>(UserModel &)> loadStoredUser;
    // UserModel.refreshUser with the model's own handling of rejected tokens
    // off; onError gets a failure. minInterval is the fetch throttle's.
    std::function<QCoro::Task<>(UserModel &, Timeout timeout, std::optional<std::chrono::seconds> minInterval,
        std::function<void(std::exception_ptr)> onError)>
        refreshUser;
    // UserModel.logout without revoking the token.
    std::function<void(UserModel &)> logoutWithoutRevoke;
    // UserModel.refreshCheckInStatus.
    std::function<void(UserModel &)> refreshCheckInStatus;
    // Less than 1 s of plan time left, or no traffic left. Unset: only
    // having no user counts.
    std::function<bool(const UserModel &)> planRanOut;
    // registerDevice.
    std::function<void()> registerDevice;
    // NodeModel.loadNodes (retest when the user has plan time left).
    std::function<QCoro::Task<>(NodeModel &, bool retest, Timeout timeout)> loadNodes;
    // AccessModel.load with the user's token.
    std::function<QCoro::Task<>(AccessModel &, QString token, Timeout timeout)> loadAccess;
    // VpnModel.setGlobalMode.
    std::function<void(bool global)> setGlobalMode;
    // The network repair; true when the API host answered afterwards.
    std::function<QCoro::Task<bool>()> repairNetwork;
    // showAdForPlacement.
    std::function<void(const QString &placement)> showAdForPlacement;
    // initLocalNotifications (consent forced or not).
    std::function<QCoro::Task<>(bool forceConsent)> initLocalNotifications;
    // askNotificationPermission: the dialog when notifications are off.
    std::function<QCoro::Task<>()> askNotificationPermission;
    // The home page's expiry notice, home popup and update check.
    std::function<void()> showExpiryNotice;
    std::function<void()> showHomePopup;
    std::function<void()> checkForUpdate;
};

StartupHooks &startupHooks();

// Whether the user has run out of plan time or traffic (no user: yes).
bool planRanOut(const UserModel *user);
// "invalid token" or "invalid user".
bool isInvalidSessionError(const std::exception_ptr &error);
