// The real status-bar icon over D-Bus: on a private session bus with a
// minimal StatusNotifierWatcher, the icon registers and its menu, read over
// dbusmenu, has the labels. The desktop tray needs a real display, so the
// test runs itself again under Xvfb and a private bus (dbus-run-session).
#include "platform/system_status_bar.h"
#include "tests/app/status_notifier_watcher.h"
#include "tests/support/task_wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const char kChildVariable[] = "KORV_STATUS_NOTIFIER_CHILD";

void collectLabels(const QDBusArgument &argument, QStringList &labels)
{
    argument.beginStructure();
    int id = 0;
    QVariantMap properties;
    argument >> id >> properties;
    if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
        labels << QStringLiteral("-");
    else if (properties.contains(QStringLiteral("label")))
        labels << properties.value(QStringLiteral("label")).toString();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        collectLabels(child.variant().value<QDBusArgument>(), labels);
    }
    argument.endArray();
    argument.endStructure();
}

// Waits for an asynchronous call while the event loop serves the icon.
QDBusMessage callAndWait(const QDBusConnection &bus, const QDBusMessage &message)
{
    QDBusPendingCall call = bus.asyncCall(message, 5000);
    waitUntil([&call] { return call.isFinished(); }, 6000);
    return call.reply();
}

} // namespace

TEST(StatusNotifier, RunsUnderXvfbOnAPrivateBus)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the child runs the real test";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (xvfb.isEmpty() || bus.isEmpty())
        GTEST_SKIP() << "needs xvfb-run and dbus-run-session";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(bus,
        { QStringLiteral("--"), xvfb, QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=StatusNotifierChild.*") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(StatusNotifierChild, IconRegistersAndItsMenuHasTheLabels)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs only as the child of StatusNotifier.RunsUnderXvfbOnAPrivateBus";
    // The watcher answers on a connection and thread of its own, so the
    // icon's blocking calls find it serving.
    QThread thread;
    thread.start();
    Watcher watcher;
    QDBusConnection watcherBus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
    ASSERT_TRUE(watcherBus.isConnected());
    // Registered before the move: what the bus hangs on the object moves with it.
    ASSERT_TRUE(watcherBus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
            | QDBusConnection::ExportAllSignals));
    watcher.moveToThread(&thread);
    ASSERT_TRUE(watcherBus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    SystemStatusBar bar;
    EXPECT_FALSE(bar.isAvailable()) << "no icon is shown before it has one";
    bar.setIcon(QStringLiteral(":/assets/images/icon.png"));
    EXPECT_TRUE(bar.isAvailable());
    bar.setMenu({ StatusBarItem { 1, false, QStringLiteral("Status: Connected"), true },
        StatusBarItem { 2, true, {}, true }, StatusBarItem { 3, false, QStringLiteral("Show"), false },
        StatusBarItem { 4, false, QStringLiteral("Hide"), false }, StatusBarItem { 2, true, {}, true },
        StatusBarItem { 5, false, QStringLiteral("Quit"), false } });
    bar.setToolTip(QStringLiteral("KORVinet – Connected"));
    ASSERT_TRUE(waitUntil([&watcher] { return !watcher.items().isEmpty(); }, 5000));

    const QString item = watcher.items().first();
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage menuReply = callAndWait(watcherBus, get);
    ASSERT_EQ(menuReply.type(), QDBusMessage::ReplyMessage) << menuReply.errorMessage().toStdString();
    const QString menuPath
        = menuReply.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());

    QDBusMessage layout = QDBusMessage::createMethodCall(
        service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    layout << 0 << -1 << QStringList();
    const QDBusMessage layoutReply = callAndWait(watcherBus, layout);
    ASSERT_EQ(layoutReply.type(), QDBusMessage::ReplyMessage) << layoutReply.errorMessage().toStdString();
    ASSERT_EQ(layoutReply.arguments().size(), 2);
    QStringList labels;
    collectLabels(layoutReply.arguments().at(1).value<QDBusArgument>(), labels);
    labels.removeAll(QString());
    EXPECT_EQ(labels, QStringList({ "Status: Connected", "-", "Show", "Hide", "-", "Quit" }))
        << labels.join(QLatin1Char('|')).toStdString();

    watcherBus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    // The bus keeps what it made for the object until it is unregistered.
    watcherBus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    thread.quit();
    thread.wait();
}
