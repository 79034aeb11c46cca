#pragma once

#include "core/user.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

class AccessModel;
class ApiService;
class PrefsStore;
class UserModel;
class VpnModel;

// The account steps of start-up, the host-found reload and the return to
// the foreground, one function per step, for the pages that run them.

// Time-out of each start-up request.
inline constexpr std::chrono::milliseconds kStartUpRequestTimeout { 5000 };
// Least time between user refreshes on return, with and without plan time.
inline constexpr std::chrono::milliseconds kResumeRefreshInterval { 300000 };
inline constexpr std::chrono::milliseconds kResumeRefreshIntervalNoTime { 15000 };

// Less than a whole second of plan time or no traffic left (no user: yes).
bool planUsedUp(const UserModel &users);

// Init page, before the host is known: waits for the stored user, then
// switches the tunnel off (not awaited) when no plan time or traffic is
// left, which includes having no user.
QCoro::Task<> awaitStoredUserAndGateTunnel(UserModel &users, VpnModel *vpn);

// Init page, first data load: remembers the current user and, when signed
// in, refreshes it (session-end dialog off; a success refreshes the check-in
// state). A refused session signs out
// silently, without revoke, and forgets the remembered user. The result is
// the remembered user, for the entitlement step.
QCoro::Task<std::optional<User>> refreshUserAtStartUp(
    UserModel &users, std::chrono::milliseconds timeout = kStartUpRequestTimeout);

// Starts the device registration without waiting for it.
void startDeviceRegistration(ApiService &api, PrefsStore *prefs);

// Init page: when signed in, the entitlement load with the remembered
// user's token (the page waits for it with its other requests); otherwise
// the tunnel is switched off (not awaited) and the task ends at once.
QCoro::Task<> loadEntitlementsAtStartUp(UserModel &users, AccessModel &access, VpnModel *vpn,
    std::optional<User> remembered, std::chrono::milliseconds timeout = kStartUpRequestTimeout);

// Host-found reload: the stored user again and, when signed in, a refresh
// whose refused session signs out without revoke (no dialog).
QCoro::Task<> reloadUserAfterHostFound(UserModel &users);
// Host-found reload: the entitlement load of the signed-in user (nothing
// otherwise); the reload waits for it with the translations.
QCoro::Task<> reloadEntitlementsAfterHostFound(UserModel &users, AccessModel &access);

// Return to the foreground while the app context was ready: a connected
// tunnel without plan time is switched off (not awaited), and a signed-in
// user is refreshed within its interval.
QCoro::Task<> refreshUserOnResume(UserModel &users, VpnModel *vpn);
