#pragma once

#include <QCoroTask>

// Shown at each start after consent while no notification service answers;
// this desktop has no settings pane to send the user to.
QCoro::Task<> askNotificationPermission();
