/*
 * Drives the boxed entry format, the log file's start and the background writer through the public
 * logging calls. Entries are either formatted directly or sent through debugLog, queueToFile or
 * logToFile, then read back from a file in a temporary directory or from a pipe. The loggers and
 * the app values are process-wide state, so the fixture resets both around each test. Writing
 * happens behind the caller's back, so a test waits on a task or on AppLog::waitForWrites before
 * it looks for an entry.
 */
#include "core/app_log.h"
#include "core/app_values.h"
#include "tests/support/task_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// One horizontal edge of the box: a corner, 119 fill characters and a line break, so 120
// characters across. The corner comes as UTF-8 bytes because the glyph lies outside ASCII.
QString rule(const char *corner, QChar fill)
{
    return QString::fromUtf8(corner) + QString(119, fill) + QLatin1Char('\n');
}

// A file that cannot be opened reads as an empty string, so a check that some text is absent needs
// a check for present text beside it.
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
    // The elapsed time is in microseconds: 3723004005 is 3723 seconds (1 h, 2 min, 3 s) and 4005
    // microseconds, hence +1:02:03.004005.
    const QString entry
        = AppLog::formatEntry(QTime(9, 5, 3, 42), 3723004005LL, QStringLiteral("first line\nsecond line"));
    // Solid lines (0x2500) close the box, the dashed one (0x2504) parts the header from the
    // message. Each line of the message gets its own prefix, so a line break inside it stays in
    // the box.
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
        // Five microseconds show the padding: six digits for the fraction, two for minutes and
        // seconds, one for hours.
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
        // The old file has content and is readable by others, so the test covers tightening an
        // existing file and not just creating a new one. Leaving the block closes it before the
        // loggers open the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("from the last run\n");
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    // Without loggers the task must still complete; its text is dropped, not held back for the
    // file opened later.
    waitOrThrow(logToFile(QStringLiteral("before the loggers")));
    // False switches the debug logger off, while logToFile goes on writing.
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
    // No task is held for the debug line, so the whole queue is waited for.
    AppLog::waitForWrites();
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("│ 🐛 debug line\n")));
}

// Many entries in flight at once, from both loggers, waited for or only
// queued: the file holds them in the order they were asked for, and each
// task completes only once its own entry is in the file.
TEST_F(AppLogTest, EntriesKeepTheirOrderWhileManyAreInFlight)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs.txt"));
    AppLog::createLoggers(path, true);
    const int count = 2000;
    std::vector<QCoro::Task<>> pending;
    for (int i = 0; i < count; ++i) {
        // Padding to five digits keeps one number from matching inside another, as "entry 1" would
        // inside "entry 10".
        const QString text = QStringLiteral("entry %1").arg(i, 5, 10, QLatin1Char('0'));
        // Mixes the three ways in: 0, 3 and 4 keep a task, 1 and 6 are only queued, 2 and 5 go to
        // the debug logger.
        if (i % 3 == 2)
            debugLog(text);
        else if (i % 5 == 1)
            queueToFile(QVariantMap { { QStringLiteral("n"), text } });
        else
            pending.push_back(logToFile(QVariantMap { { QStringLiteral("n"), text } }));
    }
    // The last one asked for: once it is done, every earlier one is written.
    const QString lastText = QStringLiteral("last entry");
    waitOrThrow(logToFile(lastText));
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("│ 🐛 last entry\n")))
        << "a finished task's entry is in the file";
    // Waited for only after the last entry was read back, so that check owes nothing to these
    // tasks. They are moved because a QCoro task cannot be copied.
    for (QCoro::Task<> &task : pending)
        waitOrThrow(std::move(task));

    const QString text = readAll(path);
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        const QString needle = QStringLiteral("entry %1").arg(i, 5, 10, QLatin1Char('0'));
        // Each search starts behind the previous hit, so an entry written too early counts as
        // missing even though it is in the file.
        const qsizetype at = text.indexOf(needle, from);
        ASSERT_GE(at, 0) << "missing or out of order: " << needle.toStdString();
        from = at + needle.size();
    }
    // One top corner per entry: 2000 from the loop and the last one.
    EXPECT_EQ(text.count(QStringLiteral("┌")), count + 1);
    EXPECT_GT(text.indexOf(lastText), from);
}

// The log is a pipe that nobody drains: a caller that wrote itself would
// stall as soon as the pipe is full. The call returns at once; the entry
// arrives whole once the pipe is read.
TEST_F(AppLogTest, TheCallersThreadNeverWaitsForTheDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opened without blocking and before the loggers exist: a plain open for reading would wait
    // for a writer, and a writer's open would wait for a reader.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    // The mutex guards callReturned. The other two results belong to the drain thread and are read
    // only after it is joined.
    std::mutex mutex;
    std::condition_variable wake;
    bool callReturned = false;
    bool drainedByTimeout = false;
    QByteArray received;
    std::thread drain([&] {
        {
            std::unique_lock lock(mutex);
            // Without a return from the caller, drain anyway so a stalled
            // caller ends (and the test fails) instead of hanging.
            if (!wake.wait_for(lock, std::chrono::seconds(5), [&] { return callReturned; }))
                drainedByTimeout = true;
        }
        char chunk[65536];
        QElapsedTimer timer;
        timer.start();
        // TAIL ends the message, so seeing it means the rest has arrived. The short poll lets the
        // loop look at the clock again.
        while (!received.contains("TAIL") && timer.elapsed() < 20000) {
            pollfd fd { reader, POLLIN, 0 };
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            // Zero (no writer has the pipe open) and -1 (nothing to read yet) both just lead to
            // another round.
            const ssize_t n = ::read(reader, chunk, sizeof chunk);
            if (n > 0)
                received.append(chunk, n);
        }
    });

    // Four times what a pipe holds.
    const QString message = QString(256 * 1024, QLatin1Char('x')) + QStringLiteral("TAIL");
    AppLog::createLoggers(path, false);
    // The drain thread holds off until callReturned is set, so a call that wrote by itself would
    // sit here until the five seconds are over.
    QCoro::Task<> task = logToFile(message);
    {
        std::lock_guard lock(mutex);
        callReturned = true;
    }
    wake.notify_all();
    waitOrThrow(std::move(task), std::chrono::seconds(20));
    // Joined before the descriptor is closed and the results are read, since the thread uses both.
    drain.join();
    ::close(reader);

    EXPECT_FALSE(drainedByTimeout) << "the caller's thread waited for the write";
    EXPECT_TRUE(received.contains(message.toUtf8())) << received.size();
}

TEST_F(AppLogTest, UnknownAppSupportDirLogsToAPrivateTemporaryFolder)
{
    // With no support directory set, the path below has to come from the fallback.
    ASSERT_FALSE(AppValues::appSupportDir());
    const QString path = AppLog::defaultLogPath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NE(QFileInfo(path).absolutePath(), QStringLiteral("/"));
    EXPECT_TRUE(path.startsWith(QDir::tempPath()));
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_EQ(
        folder.permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), QFile::Permissions());

    QTemporaryDir dir;
    // The path is worked out on each call: the fallback returned earlier does not stick once the
    // directory is known.
    AppValues::setAppSupportDir(dir.path());
    EXPECT_EQ(AppLog::defaultLogPath(), dir.filePath(QStringLiteral("logs.txt")));
}
