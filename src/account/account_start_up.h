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

// How a reload after a found host treats the user; the init page's first
// load, the network bring-up and the developer page differ here.
struct UserReload
{
    // The refresh's time-out; none: the client's own.
    std::optional<std::chrono::milliseconds> timeout;
    // Reads the stored user again first (the init page read it before the
    // host was known).
    bool readStoredUser = true;
    // Which refresh failures sign out (silently, without revoke, only while
    // the app context is ready): any, or only a refused session.
    bool signOutOnAnyFailure = false;
    // A good refresh refreshes the check-in state.
    bool refreshCheckIn = false;
};

// Remembers the current user and, when signed in, refreshes it with the
// session-end dialog off. A failure that signs out forgets the remembered
// user. The result is the remembered user, for the entitlement step.
QCoro::Task<std::optional<User>> reloadUser(UserModel &users, UserReload how);

// Starts the device registration without waiting for it.
void startDeviceRegistration(ApiService &api, PrefsStore *prefs);

// The entitlement load of the remembered user while signed in, nothing
// otherwise (the reload waits for it).
QCoro::Task<> reloadEntitlements(UserModel &users, AccessModel &access, std::optional<User> remembered,
    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Return to the foreground while the app context was ready: a connected
// tunnel without plan time is switched off (not awaited), and a signed-in
// user is refreshed within its interval.
QCoro::Task<> refreshUserOnResume(UserModel &users, VpnModel *vpn);
