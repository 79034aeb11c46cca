#pragma once

// What a process has loaded (a shared library, a mapped font) stays loaded:
// a test that checks something is not loaded yet only proves it when no
// earlier test in the same process loaded it. Such a test, finding it
// loaded, runs again alone in a new process of this program.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace freshprocess {
inline constexpr char kVariable[] = "KORV_TEST_FRESH_PROCESS";
} // namespace freshprocess

// Runs the current test alone in a new process and reports its result here;
// false (nothing run) inside that process, where the test goes on itself.
inline bool rerunInFreshProcess()
{
    if (qEnvironmentVariableIsSet(freshprocess::kVariable))
        return false;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name
        = QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(test->name());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(freshprocess::kVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + name });
    const bool finished = child.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return true;
}
