#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "tests/app/startup_log_order.h"
#include "tests/support/file_modes.h"

#include <gtest/gtest.h>

namespace {
// The real program, with every folder it might touch inside a temporary one.
class RealBinary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The child inherits the usual umask, not whatever the runner has.
        m_umask = std::make_unique<ScopedUmask>(022);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "data", "config", "cache", "state", "runtime", "tmp" })
            QDir(m_home.path()).mkpath(QString::fromLatin1(name));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), m_home.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVINET_CONFIG"), QString());
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(KORV_BINARY_DIR "/korvinet"));
    }
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString logPath() const { return m_home.filePath(QStringLiteral("data/korvinet/logs.txt")); }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<ScopedUmask> m_umask;
    QTemporaryDir m_home;
    QProcess m_process;
};
} // namespace

TEST_F(RealBinary, StartsUpAndWritesTheStartUpMarkersToItsLog)
{
    m_process.setArguments({ QStringLiteral("--lang=zh_hans") });
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    while (!log().contains(QStringLiteral("r()e")) && timer.elapsed() < 60000
        && m_process.state() == QProcess::Running)
        QThread::msleep(50);
    const QString written = log();
    ASSERT_TRUE(written.contains(QStringLiteral("r()e")))
        << written.toStdString() << m_process.readAllStandardError().toStdString();
    expectStartupStagesInOrder(written);
    for (const char *marker : { "ir PI", "ir NRA" })
        EXPECT_TRUE(written.contains(QString::fromLatin1(marker))) << marker;
    EXPECT_EQ(m_process.state(), QProcess::Running) << "it keeps running once mounted";

    // What it made in its data, config and cache folders is its user's alone.
    for (const char *root : { "data", "config", "cache" })
        EXPECT_EQ(looseModes(m_home.filePath(QString::fromLatin1(root)), false), "") << root;
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(QStringLiteral("config/korvinet/prefs.json"))));
}

// App links reach the running window through a second start, as the
// desktop's handler hands them over: a page opens, and the same link again
// goes home first and back to the page.
TEST_F(RealBinary, AppLinksFromASecondStartOpenPagesInTheRunningWindow)
{
    // Consent was given at an earlier start, so start-up goes on to home.
    QDir(m_home.path()).mkpath(QStringLiteral("config/korvinet"));
    QFile prefs(m_home.filePath(QStringLiteral("config/korvinet/prefs.json")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"privacyPolicyAgreed": true})");
    prefs.close();
    // The local fake service stands in for the servers, on loopback.
    QProcess fake;
    const QString config = m_home.filePath(QStringLiteral("fake-config.json"));
    fake.start(QStringLiteral(KORV_BINARY_DIR "/tests/fake_service/korvinet-fake-service"),
        { QStringLiteral("--config-out"), config });
    ASSERT_TRUE(fake.waitForStarted(10000));
    QElapsedTimer written;
    written.start();
    while (QFileInfo(config).size() == 0 && written.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_GT(QFileInfo(config).size(), 0);
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(QStringLiteral("KORVINET_CONFIG"), config);
    m_process.setProcessEnvironment(env);
    const auto stopFake = qScopeGuard([&fake] {
        fake.kill();
        fake.waitForFinished(5000);
    });
    m_process.setArguments({ QStringLiteral("--lang=en") });
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted(10000));
    const auto waitForLog = [this](const QString &text, int from = 0) {
        QElapsedTimer timer;
        timer.start();
        while (log().indexOf(text, from) < 0 && timer.elapsed() < 60000
            && m_process.state() == QProcess::Running)
            QThread::msleep(50);
        return log().indexOf(text, from);
    };
    const auto handOver = [this](const QString &link) {
        QProcess second;
        second.setProcessEnvironment(m_process.processEnvironment());
        second.start(QStringLiteral(KORV_BINARY_DIR "/korvinet"), { link });
        EXPECT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitCode(), 0);
    };
    QElapsedTimer settled;
    settled.start();
    while (!log().contains(QStringLiteral("Pg /\n")) && settled.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_TRUE(log().contains(QStringLiteral("Pg /\n"))) << log().toStdString();

    handOver(QStringLiteral("korvinet://open/faq?title=Help"));
    const int faq = waitForLog(QStringLiteral("Pg /faq"));
    ASSERT_GE(faq, 0) << log().toStdString();
    handOver(QStringLiteral("korvinet://open/faq"));
    const int home = waitForLog(QStringLiteral("Pg /\n"), faq);
    ASSERT_GE(home, 0) << log().toStdString();
    EXPECT_GE(waitForLog(QStringLiteral("Pg /faq"), home), 0) << log().toStdString();
    EXPECT_EQ(m_process.state(), QProcess::Running);
}

TEST_F(RealBinary, UninstallDriverExitsAtOnceWithoutStartingUp)
{
    m_process.setArguments({ QStringLiteral("--lang=zh_hans"), QStringLiteral("--uninstallDriver") });
    m_process.start();
    ASSERT_TRUE(m_process.waitForFinished(20000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(logPath()));
}
