#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// A session bus of the test's own: dbus-daemon on a socket in a temporary
// folder, with a configuration written there (never the system's).
class PrivateSessionBus
{
public:
    ~PrivateSessionBus();
    // None when dbus-daemon cannot start; lastError() says why.
    static std::unique_ptr<PrivateSessionBus> start();
    static QString lastError();

    QString address() const { return m_address; }
    // A new connection of its own name to this bus.
    QDBusConnection connect(const QString &name) const;

private:
    PrivateSessionBus() = default;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
    QStringList m_names;
};

// The desktop's notification service as far as the client uses it: records
// every Notify, answers with ids of its own and sends ActionInvoked on request.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
    };

    // Registers on the bus under the service's name; false when taken.
    bool attach(QDBusConnection bus);
    void click(uint id);

    QList<Shown> shown;
    QList<uint> closed;
    uint nextId = 700;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    std::unique_ptr<QDBusConnection> m_bus;
};

class QThread;

// A private bus whose fake notification service answers on a thread of its
// own, so it serves a child program while the test's own thread blocks.
class NotificationBusThread
{
public:
    ~NotificationBusThread();
    // None when dbus-daemon cannot start; PrivateSessionBus::lastError() says why.
    static std::unique_ptr<NotificationBusThread> start();
    // For the child's DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_bus->address(); }
    // A connection of the program under test to this bus.
    QDBusConnection connect(const QString &name) const { return m_bus->connect(name); }

private:
    NotificationBusThread() = default;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<QThread> m_thread;
    FakeNotificationServer *m_server = nullptr;
};
