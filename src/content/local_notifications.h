#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class DesktopNotifier;

// The server-driven local notifications: the list of "notification_list"
// filtered against this copy and its user, immediate ones shown once per id
// soon after launch, delayed ones due after the last launch, and a click
// opening the notification's link.
class NotificationService
{
public:
    // The gap of immediate notifications, and the wait after launch before the first.
    static constexpr int kImmediateStepSeconds = 5;
    static constexpr int kLaunchGraceSeconds = 30;

    // The desktop's notification host (a boundary of the app). The audience
    // is the root view's user (RootUser, from the service registry), asked
    // only while a root view is mounted; without one only channel entries match.
    static void useNotifier(DesktopNotifier *notifier);
    static bool initialised();

    static QCoro::Task<> initLocalNotifications(bool force = false);
    static QCoro::Task<bool> notificationsAllowed();
    static QCoro::Task<> scheduleLocalNotifications();
    // The filtered items; writes "storedNotifications" (not on a bad list).
    static QCoro::Task<QList<QVariantMap>> filterNotificationList(QString listText);
    // This desktop cannot start the program from a click: never finds one.
    static QCoro::Task<> handleLaunchNotification();
    static void onNotificationTap(int id, const QString &payload);
    static QCoro::Task<> rememberUnreadNotification(QString messageId);

    static void resetForTests();
};

// A stable id for any text: from 0 to m - 1 (m not 0).
qint64 stableTextHash(const QString &text, qint64 m);
