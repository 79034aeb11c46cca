#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariant>

// The file log: "logs.txt" in the app-support folder, emptied at each start,
// one boxed entry per message. Two loggers write to it: the file logger lets
// everything through, the debug logger only in development builds.
class AppLog
{
public:
#ifdef NDEBUG
    static constexpr bool kDevelopmentBuild = false;
#else
    static constexpr bool kDevelopmentBuild = true;
#endif

    // Creates both loggers once per process (later calls do nothing): the
    // log's thread opens the file from its start, readable by the user only.
    // debugEnabled says whether the debug logger lets messages through.
    static void createLoggers(const QString &path, bool debugEnabled = kDevelopmentBuild);
    static bool loggersExist();
    static QString filePath();

    // Where the log goes: "logs.txt" in the app-support folder; when that is
    // unknown, in a per-user temporary folder (never the file-system root).
    static QString defaultLogPath();

    // One entry through the file logger; nothing before the loggers exist.
    // Written by the log's own thread, in the order asked for; completes
    // once the entry is in the file.
    static QCoro::Task<> logToFile(const QVariant &message);
    // The same entry, queued without waiting for it: behind every entry asked
    // for before it, and a failed write is dropped just as logToFile drops it.
    static void queueToFile(const QVariant &message);
    // One entry through the debug logger (development builds only), queued
    // behind every entry asked for before it.
    static void debugLog(const QVariant &message);
    // Blocks until every entry asked for so far is written (tests, exit).
    static void waitForWrites();

    // The boxed entry, line feeds included. Maps and lists become JSON
    // indented by two spaces.
    static QString formatEntry(const QTime &localTime, qint64 elapsedMicroseconds, const QVariant &message);
    static QString messageText(const QVariant &message);

    // Closes the loggers so a test can create them again.
    static void resetForTests();
};

// Short forms used all over the program.
inline QCoro::Task<> logToFile(const QVariant &message)
{
    return AppLog::logToFile(message);
}
inline void queueToFile(const QVariant &message)
{
    AppLog::queueToFile(message);
}
inline void debugLog(const QVariant &message)
{
    AppLog::debugLog(message);
}
