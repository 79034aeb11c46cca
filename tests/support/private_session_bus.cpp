/*
 * Runs a dbus-daemon of its own on a socket in a temporary folder and serves a fake notification
 * service on it from a separate thread. The bus start writes a configuration, launches the daemon
 * and takes the address it prints, which every later connection uses. The threaded variant builds
 * on that: it starts the bus, moves the server to its thread and attaches it there, so the service
 * can reply while the test's thread is blocked.
 */
#include "tests/support/private_session_bus.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {
QString &lastErrorText()
{
    static QString text;
    return text;
}
} // namespace

// The named connections are let go while the daemon still runs, so that stopping it does not cut
// them off.
PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : m_names)
        QDBusConnection::disconnectFromBus(name);
    m_process.terminate();
    if (!m_process.waitForFinished(2000))
        m_process.kill();
}

QString PrivateSessionBus::lastError()
{
    return lastErrorText();
}

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start()
{
    std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty() || !bus->m_dir.isValid()) {
        lastErrorText() = QStringLiteral("dbus-daemon is not installed");
        return nullptr;
    }
    const QString socket = bus->m_dir.filePath(QStringLiteral("bus"));
    const QString config = bus->m_dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    // The policy lets any client own any name, send to anyone and listen in on others' messages.
    file.write(
        QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                       "</busconfig>")
            .arg(socket)
            .toUtf8());
    // Closing flushes the text to disk, which has to happen before the daemon reads it.
    file.close();
    bus->m_process.setProgram(program);
    // Without forking, m_process remains the daemon itself and can be terminated later. The
    // address is printed to descriptor 1, the standard output read below.
    bus->m_process.setArguments({ QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
        QStringLiteral("--print-address=1") });
    bus->m_process.start();
    if (!bus->m_process.waitForStarted(3000)) {
        lastErrorText() = QStringLiteral("dbus-daemon did not start");
        return nullptr;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits for a whole line, since a first chunk could hold only part of the address.
    while (!bus->m_process.canReadLine() && waited.elapsed() < 5000)
        bus->m_process.waitForReadyRead(100);
    bus->m_address = QString::fromUtf8(bus->m_process.readLine()).trimmed();
    if (bus->m_address.isEmpty()) {
        lastErrorText() = QStringLiteral("dbus-daemon printed no address: ")
            + QString::fromUtf8(bus->m_process.readAllStandardError());
        return nullptr;
    }
    return bus;
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    // The name is recorded so that the destructor can disconnect it. The cast is sound because
    // start() creates the object as non-const.
    const_cast<PrivateSessionBus *>(this)->m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

// False when the service name already has an owner on this bus or the object can't be registered.
// Only slots and signals are exported, so other methods can't be called over D-Bus.
bool FakeNotificationServer::attach(QDBusConnection bus)
{
    m_bus = std::make_unique<QDBusConnection>(bus);
    if (!m_bus->registerService(QStringLiteral("org.freedesktop.Notifications")))
        return false;
    return m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

// Sends what a desktop sends for a click on the notification's body: the "default" action, then
// closing with reason 2, dismissed by the user.
void FakeNotificationServer::click(uint id)
{
    Q_EMIT ActionInvoked(id, QStringLiteral("default"));
    Q_EMIT NotificationClosed(id, 2);
}

// The id of a notification to replace is ignored, so an update is added to `shown` as a new entry
// with the next id.
uint FakeNotificationServer::Notify(const QString &, uint, const QString &, const QString &summary,
    const QString &body, const QStringList &actions, const QVariantMap &, int)
{
    const uint id = nextId++;
    shown.append({ id, summary, body, actions });
    return id;
}

// Only records the request; no NotificationClosed signal follows and the entry stays in `shown`.
void FakeNotificationServer::CloseNotification(uint id)
{
    closed.append(id);
}

// The returned name is the first value of the D-Bus reply, and the reference parameters follow it
// in order.
QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

// The server is deleted in its own thread, and that must come before quit(): with the event loop
// gone, the blocking call would wait forever. For the same reason this must not run on the
// server's thread.
NotificationBusThread::~NotificationBusThread()
{
    if (m_thread) {
        QMetaObject::invokeMethod(
            m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    }
}

std::unique_ptr<NotificationBusThread> NotificationBusThread::start()
{
    std::unique_ptr<NotificationBusThread> served(new NotificationBusThread);
    served->m_bus = PrivateSessionBus::start();
    if (!served->m_bus)
        return nullptr;
    served->m_thread = std::make_unique<QThread>();
    served->m_thread->start();
    served->m_server = new FakeNotificationServer;
    served->m_server->moveToThread(served->m_thread.get());
    const QDBusConnection connection = served->m_bus->connect(QStringLiteral("served-notifications"));
    bool attached = false;
    // Blocks until attach() has run, which is what makes it valid to capture the local `attached`
    // by reference. The thread must already be running by now.
    QMetaObject::invokeMethod(
        served->m_server, [&] { attached = served->m_server->attach(connection); },
        Qt::BlockingQueuedConnection);
    // Returning null destroys `served`, whose destructor deletes the server and ends the thread.
    if (!attached) {
        lastErrorText() = QStringLiteral("the notification service's name is taken");
        return nullptr;
    }
    return served;
}
