#pragma once

#include "platform/desktop_notifier.h"

#include <QDBusConnection>

// Local notifications through the desktop's notification service: their
// start-up, the consent's forced start, the schedule after each
// configuration apply and the init page's permission dialog. The notifier
// asks the notification service on `bus`.
void connectNotifications(const QDBusConnection &bus);

// Where notices go without a notification service: the status-bar balloon,
// else a notice in the window.
DesktopNotifier::Fallback notificationFallback();
