/*
 * Runs the built client as a separate process in a throwaway home and checks, through its memory
 * map, when the web engine library gets loaded. A fake service supplies the configuration and a
 * small HTTP server in this process serves the page. A second launch carries the link and exits,
 * while the first process stays up and opens the page. The waits have to keep the event loop
 * turning, or the page server could not answer.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "tests/support/private_session_bus.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// The condition is tested once more after the loop, so one that becomes true in the last round
// before the time limit still counts.
bool pumpUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

// Linux lists each mapped library by path in this file, so searching for the name is enough. A
// file that cannot be opened also gives false, so a false result means something only while the
// process is known to run.
bool webEngineMapped(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}
} // namespace

// The real program starts without the web engine in memory and loads it
// when route "webPage" first opens; the page then fetches its address.
TEST(WebEngineOnDemand, TheRealProgramLoadsTheEngineWhenTheWebPageFirstOpens)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "data", "config", "cache", "state", "runtime", "tmp" })
        QDir(home.path()).mkpath(QString::fromLatin1(name));
    // The XDG rules want a runtime directory that its owner alone can use.
    QFile::setPermissions(
        home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const auto &[name, folder] : { std::pair { "HOME", "" }, std::pair { "XDG_DATA_HOME", "data" },
             std::pair { "XDG_CONFIG_HOME", "config" }, std::pair { "XDG_CACHE_HOME", "cache" },
             std::pair { "XDG_STATE_HOME", "state" }, std::pair { "XDG_RUNTIME_DIR", "runtime" },
             std::pair { "TMPDIR", "tmp" } })
        env.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(folder)));
    // The offscreen platform needs no display, and a renderer choice from the caller's environment
    // must not carry over.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    // Consent was given at an earlier start, so start-up goes on to home.
    QDir(home.path()).mkpath(QStringLiteral("config/korvinet"));
    QFile prefs(home.filePath(QStringLiteral("config/korvinet/prefs.json")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"privacyPolicyAgreed": true})");
    prefs.close();

    QProcess fake;
    const QString config = home.filePath(QStringLiteral("fake-config.json"));
    fake.start(QStringLiteral(KORV_BINARY_DIR "/tests/fake_service/korvinet-fake-service"),
        { QStringLiteral("--config-out"), config });
    ASSERT_TRUE(fake.waitForStarted(10000));
    // A failed ASSERT returns from the test at once; the guard still ends the child process then.
    const auto stopFake = qScopeGuard([&fake] {
        fake.kill();
        fake.waitForFinished(5000);
    });
    // A started process has not necessarily written its configuration, so the wait is for a file
    // with content.
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(config).size() > 0; }, 10000));
    env.insert(QStringLiteral("KORVINET_CONFIG"), config);
    // A notification service answers, so no notice holds start-up on "/init".
    const std::unique_ptr<NotificationBusThread> notifications = NotificationBusThread::start();
    ASSERT_TRUE(notifications) << PrivateSessionBus::lastError().toStdString();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), notifications->address());

    // The page the web view is sent to, served here on loopback.
    QTcpServer page;
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost));
    QByteArray asked;
    QObject::connect(&page, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = page.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &asked] {
                asked += socket->readAll();
                // A request may arrive in pieces; the blank line marks the end of its headers.
                if (!asked.contains("\r\n\r\n"))
                    return;
                // Content-Length must match the body exactly: "<html><p>first</p></html>" has 25
                // bytes.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 25\r\n"
                              "Connection: close\r\n\r\n<html><p>first</p></html>");
                socket->disconnectFromHost();
            });
        }
    });

    QProcess client;
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(KORV_BINARY_DIR "/korvinet"), { QStringLiteral("--lang=en") });
    ASSERT_TRUE(client.waitForStarted(10000));
    const auto stopClient = qScopeGuard([&client] {
        client.kill();
        client.waitForFinished(5000);
    });
    const QString logPath = home.filePath(QStringLiteral("data/korvinet/logs.txt"));
    const auto log = [&logPath] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The newline in "Pg /\n" keeps "Pg /init" from matching. A client that dies ends the wait
    // early instead of using up the minute.
    ASSERT_TRUE(
        pumpUntil([&] { return log().contains("Pg /\n") || client.state() != QProcess::Running; }, 60000))
        << log().toStdString();
    ASSERT_EQ(client.state(), QProcess::Running);
    EXPECT_FALSE(webEngineMapped(client.processId())) << "the engine is in memory before any web page";

    // The system picks the port. The address is percent-encoded below so that its own colons and
    // slashes stay inside the one query value.
    const QString address = QStringLiteral("http://127.0.0.1:%1/first-open").arg(page.serverPort());
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KORV_BINARY_DIR "/korvinet"),
        { QStringLiteral("korvinet://open/webPage?initUrl=")
            + QString::fromLatin1(QUrl::toPercentEncoding(address)) });
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(pumpUntil([&] { return asked.startsWith("GET /first-open "); }, 60000))
        << asked.toStdString() << log().toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
    EXPECT_TRUE(webEngineMapped(client.processId()));
    const QByteArray errors = client.readAllStandardError();
    // Qt WebEngine prints this warning when it is loaded into an application that was not set up
    // for it before the application object was made.
    EXPECT_FALSE(errors.contains("initialized from a plugin")) << errors.toStdString();
}
