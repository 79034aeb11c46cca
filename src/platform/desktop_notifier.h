#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

// The local-notifications facility on this desktop: the desktop's
// notification service on the session bus. That service shows a notification
// at once and cannot schedule, so one timer is re-armed for the next due
// notification; notifications therefore come only while the program runs,
// and a click cannot start a program that has quit.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // How long the service may take to answer before it counts as absent.
    static std::chrono::milliseconds answerTimeout;
    // A timer interval ends near 24.8 days: longer waits re-arm on the way.
    static std::chrono::milliseconds longestWait;

    // Where notices go when no service answers: the status-bar balloon or a
    // notice in the window. `tap` is called when the user clicks the notice.
    struct Fallback
    {
        // Whether the fallback is a system one (a status-bar icon exists).
        std::function<bool()> available;
        std::function<void(const QString &title, const QString &body, std::function<void()> tap)> show;
    };

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }

    // Whether a notification service answers on the bus, or the fallback is a
    // system one.
    QCoro::Task<bool> isEnabled();
    // Shows the notification at `due` (at once when it is not in the future).
    void schedule(
        int id, const QString &title, const QString &body, const QString &payload, const QDateTime &due);
    // Drops a pending one, or closes it on screen through the service's id.
    void cancel(int id);
    int pendingCount() const { return int(m_pending.size()); }
    // The waiting notifications in due order: id and due time.
    QList<std::pair<int, QDateTime>> scheduled() const;

Q_SIGNALS:
    // A click on a shown notification, with its configured id and payload.
    void tapped(int id, const QString &payload);
    // A notification went to the service (tests).
    void shown(int id, uint serverId);

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &action);
    void onClosed(uint serverId, uint reason);

private:
    struct Pending
    {
        int id = 0;
        QString title;
        QString body;
        QString payload;
    };
    void arm();
    void fireDue();
    void show(const Pending &pending);

    void showFallback(const Pending &pending);

    QDBusConnection m_bus;
    Fallback m_fallback;
    QTimer m_timer;
    std::multimap<QDateTime, Pending> m_pending;
    QHash<uint, int> m_idOfServer;
    QHash<int, uint> m_serverOf;
    QHash<int, QString> m_payloadOf;
};
