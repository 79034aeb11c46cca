#include "core/app_log.h"

#include "core/app_values.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>

#include <QCoroFuture>

#include <memory>
#include <unistd.h>

namespace {
const int kRuleWidth = 119;

struct Loggers
{
    QString path;
    bool debugEnabled = false;
    QElapsedTimer sinceFirst;
    bool exist = false;
    // The open file; touched only by jobs on the writer.
    std::shared_ptr<std::unique_ptr<QFile>> file;
};

Loggers &loggers()
{
    static Loggers l;
    return l;
}

// One thread writes the file, job after job in the order they were queued,
// so entries never reorder and the caller's thread never waits on the disk.
struct Writer
{
    QThreadPool pool;
    Writer()
    {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
    }
};

QThreadPool &writer()
{
    static Writer w;
    return w.pool;
}

QString reindentJson(const QByteArray &fourSpaceJson)
{
    // QJsonDocument indents by four; the entry wants two.
    QStringList lines = QString::fromUtf8(fourSpaceJson).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        int spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        line = line.mid(spaces - spaces / 2);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// Queues one entry; the future finishes once it is written (or dropped: a
// write that fails never fails its caller). Formatted here, so the entry
// carries the time it was asked for.
QFuture<void> write(const QVariant &message)
{
    Loggers &l = loggers();
    if (!l.exist || !l.file)
        return QtFuture::makeReadyFuture();
    const QByteArray entry
        = AppLog::formatEntry(QTime::currentTime(), l.sinceFirst.nsecsElapsed() / 1000, message).toUtf8();
    return QtConcurrent::run(&writer(), [file = l.file, entry] {
        if (*file && (*file)->isOpen()) {
            (*file)->write(entry);
            (*file)->flush();
        }
    });
}

// Makes (or accepts) a folder only this user can enter; false when a folder
// of that name exists but is not ours.
bool ensurePrivateDir(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists()) {
        if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        info.refresh();
    }
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid();
}
} // namespace

void AppLog::createLoggers(const QString &path, bool debugEnabled)
{
    Loggers &l = loggers();
    if (l.exist)
        return;
    l.exist = true;
    l.sinceFirst.start();
    l.path = path;
    l.debugEnabled = debugEnabled;
    if (path.isEmpty())
        return;
    l.file = std::make_shared<std::unique_ptr<QFile>>();
    // Opened by the writer too, ahead of every entry.
    writer().start([file = l.file, path] {
        auto opened = std::make_unique<QFile>(path);
        const QFile::Permissions userOnly = QFile::ReadOwner | QFile::WriteOwner;
        if (opened->open(QIODevice::WriteOnly | QIODevice::Truncate, userOnly)) {
            // An older file keeps its mode through the truncation.
            opened->setPermissions(userOnly);
            *file = std::move(opened);
        } else {
            qWarning("log: cannot open %s: %s", qPrintable(path), qPrintable(opened->errorString()));
        }
    });
}

bool AppLog::loggersExist()
{
    return loggers().exist;
}

QString AppLog::filePath()
{
    return loggers().path;
}

QString AppLog::defaultLogPath()
{
    const std::optional<QString> support = AppValues::appSupportDir();
    if (support && !support->isEmpty())
        return QDir(*support).filePath(QStringLiteral("logs.txt"));
    const QString dir = QDir(QDir::tempPath())
                            .filePath(QStringLiteral("%1-%2").arg(AppValues::builtInAppId()).arg(::getuid()));
    if (!ensurePrivateDir(dir))
        return {};
    return QDir(dir).filePath(QStringLiteral("logs.txt"));
}

QCoro::Task<> AppLog::logToFile(const QVariant &message)
{
    // Queued before the first suspension: the message may be a temporary.
    QFuture<void> written = write(message);
    co_await written;
}

void AppLog::queueToFile(const QVariant &message)
{
    write(message);
}

void AppLog::debugLog(const QVariant &message)
{
    if (loggers().debugEnabled)
        write(message);
}

void AppLog::waitForWrites()
{
    writer().waitForDone();
}

QString AppLog::messageText(const QVariant &message)
{
    const int type = message.metaType().id();
    // fromVariant takes maps and lists only; JSON values are documents already.
    if (type == QMetaType::QJsonObject)
        return reindentJson(QJsonDocument(message.toJsonObject()).toJson(QJsonDocument::Indented));
    if (type == QMetaType::QJsonArray)
        return reindentJson(QJsonDocument(message.toJsonArray()).toJson(QJsonDocument::Indented));
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QVariantList
        || type == QMetaType::QStringList) {
        return reindentJson(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Indented));
    }
    return message.toString();
}

QString AppLog::formatEntry(const QTime &localTime, qint64 elapsedMicroseconds, const QVariant &message)
{
    const QString top = QStringLiteral("┌") + QString(kRuleWidth, QChar(0x2500)) + QLatin1Char('\n');
    const QString middle = QStringLiteral("├") + QString(kRuleWidth, QChar(0x2504)) + QLatin1Char('\n');
    const QString bottom = QStringLiteral("└") + QString(kRuleWidth, QChar(0x2500)) + QLatin1Char('\n');

    const qint64 micros = elapsedMicroseconds % 1000000;
    const qint64 totalSeconds = elapsedMicroseconds / 1000000;
    const QString elapsed = QStringLiteral("%1:%2:%3.%4")
                                .arg(totalSeconds / 3600)
                                .arg((totalSeconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'))
                                .arg(micros, 6, 10, QLatin1Char('0'));
    QString out = top;
    out += QStringLiteral("│ ") + localTime.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" (+")
        + elapsed + QStringLiteral(")\n");
    out += middle;
    const QStringList lines = messageText(message).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        out += QStringLiteral("│ 🐛 ") + line + QLatin1Char('\n');
    out += bottom;
    return out;
}

void AppLog::resetForTests()
{
    if (std::shared_ptr<std::unique_ptr<QFile>> file = loggers().file)
        writer().start([file] { file->reset(); });
    waitForWrites();
    loggers() = Loggers {};
}
