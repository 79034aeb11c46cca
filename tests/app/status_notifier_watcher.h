#pragma once

#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QStringList>

// Just enough of a watcher for the icon to register with; whether a host
// (the panel that shows the icons) is registered is up to the test.
class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit Watcher(bool host = true)
        : m_host(host)
    { }

    bool hostRegistered() const
    {
        QMutexLocker lock(&m_mutex);
        return m_host;
    }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    // Announced with the watcher's signals, as a panel coming or going.
    void setHostRegistered(bool host)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_host = host;
        }
        if (host)
            Q_EMIT StatusNotifierHostRegistered();
        else
            Q_EMIT StatusNotifierHostUnregistered();
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        QMutexLocker lock(&m_mutex);
        // A path alone names an item of the caller.
        m_items << (service.startsWith(QLatin1Char('/')) ? message.service() + service : service);
    }
    void RegisterStatusNotifierHost(const QString &) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    mutable QMutex m_mutex;
    bool m_host = true;
    QStringList m_items;
};

// Records the D-Bus signals it is connected to.
class BusSignals : public QObject
{
    Q_OBJECT

public:
    QList<QDBusMessage> received;

public Q_SLOTS:
    void record(const QDBusMessage &message) { received << message; }
};
