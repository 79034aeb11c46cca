#pragma once

#include "account/account_start_up.h"

#include <QCoroTask>

#include <functional>

// What the reloads of the server's data after a host is found differ in: the
// init page's first load, the network bring-up's reload and the developer
// page's reload each name theirs.
struct HostFoundReload
{
    // The user step; its time-out is also the translations', the node
    // list's and the entitlements'.
    UserReload user;
    // Waits for the remote translations (the init page goes on without).
    bool waitForTranslations = true;
    // Runs once the user step is done.
    std::function<void()> afterUser;
    // Starts the device registration after the user step.
    bool registerDevice = false;
    // Without a signed-in user the tunnel is switched off.
    bool disconnectWhenSignedOut = false;
    // Forgets the routing and DNS mode tips the user closed.
    bool clearModeTips = false;
};

// The reload, once the configuration is in, of what depends on the server:
// the remote translations, the user, the device registration, the node list
// (not waited for) and the entitlements.
QCoro::Task<> reloadServerData(HostFoundReload how);
