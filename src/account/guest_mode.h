#pragma once

#include "core/user.h"

#include <QCoroTask>

#include <exception>
#include <functional>

class ApiService;
class UserModel;
class VpnModel;

// Asks the server for a trial user for this device. Unsigned: the tunnel's
// security version and signature stand in for the client signature, asked
// of the native side first when either is still empty.
QCoro::Task<User> requestGuestSession(ApiService &api, VpnModel &vpn);

// Makes the trial user current and stores it; failures go through the user
// model's error policy to onError (even a refused token, as no one is
// signed in). Never fails.
QCoro::Task<> startGuestSession(
    UserModel &model, std::function<void(std::exception_ptr)> onError, std::function<void()> onDone);
