#pragma once

#include "core/user.h"

#include <QString>

#include <QCoroTask>

class ApiService;

// Makes order `oid` the user's current one. The reply is read the way the
// user status is: status "ok", or a user whose plan ran out ("not time",
// "not flow"); a missing device token keeps the one sent. Anything else is
// a MessageError with the reply's reason, so the signed-in user stays.
QCoro::Task<User> requestPlanSwitch(ApiService &api, QString token, QString oid);
