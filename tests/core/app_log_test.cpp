#include "core/app_log.h"
#include "core/app_values.h"
#include "tests/support/task_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QString rule(const char *corner, QChar fill)
{
    return QString::fromUtf8(corner) + QString(119, fill) + QLatin1Char('\n');
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class AppLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLog::resetForTests();
        AppValues::resetForTests();
    }
    void TearDown() override
    {
        AppLog::resetForTests();
        AppValues::resetForTests();
    }
};
} // namespace

TEST_F(AppLogTest, EntryIsBoxedWithLocalTimeAndElapsedTime)
{
    const QString entry
        = AppLog::formatEntry(QTime(9, 5, 3, 42), 3723004005LL, QStringLiteral("first line\nsecond line"));
    const QString expected = rule("┌", QChar(0x2500)) + QStringLiteral("│ 09:05:03.042 (+1:02:03.004005)\n")
        + rule("├", QChar(0x2504)) + QStringLiteral("│ 🐛 first line\n│ 🐛 second line\n")
        + rule("└", QChar(0x2500));
    EXPECT_EQ(entry, expected);
}

TEST_F(AppLogTest, MapsAndListsAreWrittenAsJsonIndentedByTwo)
{
    const QVariantMap map { { "a", 1 }, { "b", QVariantList { true, "x" } } };
    // A JSON object, as a reply is, reads the same as the map.
    for (const QVariant &message : { QVariant(map), QVariant(QJsonObject::fromVariantMap(map)) }) {
        const QString entry = AppLog::formatEntry(QTime(0, 0), 5, message);
        EXPECT_TRUE(entry.contains(QStringLiteral("│ 00:00:00.000 (+0:00:00.000005)\n")));
        EXPECT_TRUE(entry.contains(QStringLiteral("│ 🐛 {\n│ 🐛   \"a\": 1,\n│ 🐛   \"b\": [\n│ 🐛     true,\n"
                                                  "│ 🐛     \"x\"\n│ 🐛   ]\n│ 🐛 }\n")))
            << entry.toStdString();
    }
}

TEST_F(AppLogTest, FileIsEmptiedAtStartAndReadableByTheUserOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("from the last run\n");
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    waitOrThrow(logToFile(QStringLiteral("before the loggers")));
    AppLog::createLoggers(path, false);
    waitOrThrow(logToFile(QStringLiteral("kept")));
    debugLog(QStringLiteral("dropped in release builds"));

    const QString text = readAll(path);
    EXPECT_FALSE(text.contains(QStringLiteral("from the last run")));
    EXPECT_FALSE(text.contains(QStringLiteral("before the loggers")));
    EXPECT_TRUE(text.contains(QStringLiteral("│ 🐛 kept\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("dropped")));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());
}

TEST_F(AppLogTest, DebugLoggerWritesInDevelopmentBuilds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs.txt"));
    AppLog::createLoggers(path, true);
    debugLog(QStringLiteral("debug line"));
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("│ 🐛 debug line\n")));
}

TEST_F(AppLogTest, UnknownAppSupportDirLogsToAPrivateTemporaryFolder)
{
    ASSERT_FALSE(AppValues::appSupportDir());
    const QString path = AppLog::defaultLogPath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NE(QFileInfo(path).absolutePath(), QStringLiteral("/"));
    EXPECT_TRUE(path.startsWith(QDir::tempPath()));
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_EQ(
        folder.permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), QFile::Permissions());

    QTemporaryDir dir;
    AppValues::setAppSupportDir(dir.path());
    EXPECT_EQ(AppLog::defaultLogPath(), dir.filePath(QStringLiteral("logs.txt")));
}
