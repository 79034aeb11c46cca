/*
 * Creates folders with owner-only modes, tightens existing folder trees and clears out abandoned
 * temporaries of safe writes. The folder functions run in the caller's thread, the clearing on a
 * worker.
 */
#include "platform/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

#include <sys/stat.h>
#include <unistd.h>

bool PrivateFiles::makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The missing folders, from the deepest up to the first that exists.
    QStringList missing;
    // Prepending puts parents first: if only /home/u exists, /home/u/a/b yields /home/u/a and then
    // /home/u/a/b, the order mkdir needs.
    for (QString at = target; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        // The root is its own parent, so the walk must stop there.
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString &folder : missing)
        if (!QDir().mkdir(folder, kFolderMode) && !QFileInfo(folder).isDir())
            return false;
    const QFileInfo info(target);
    // Set explicitly, because a folder that already existed still has its old mode.
    return info.isDir() && QFile::setPermissions(target, kFolderMode);
}

void PrivateFiles::restrictFolders(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return;
    QFile::setPermissions(path, kFolderMode);
    // Links are left out, so folders they point to elsewhere keep their modes.
    QDirIterator it(path, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), kFolderMode);
}

QFuture<int> PrivateFiles::removeStaleSaveTemporaries(
    const QString &folder, const QString &fileNamePattern, std::chrono::milliseconds minAge)
{
    // Captures copies, as the caller's strings may be gone when the worker runs.
    return QtConcurrent::run([folder, fileNamePattern, minAge] {
        // The six letters or digits a safe write puts after the file's name.
        const QRegularExpression name(
            QStringLiteral("\\A(?:") + fileNamePattern + QStringLiteral(")\\.[A-Za-z0-9]{6}\\z"));
        // A pattern that does not compile removes nothing.
        if (!name.isValid())
            return 0;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        int removed = 0;
        const QStringList entries
            = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
        for (const QString &entry : entries) {
            if (!name.match(entry).hasMatch())
                continue;
            const QString path = folder + QLatin1Char('/') + entry;
            struct stat info
            {
            };
            // lstat() looks at the entry itself, not at a link's target.
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
                || info.st_uid != ::geteuid())
                continue;
            const QDateTime changed = QDateTime::fromSecsSinceEpoch(info.st_mtime, Qt::UTC);
            // With the default age, 59 seconds (59000 ms) is kept and 60 may go. A time in the
            // future gives a negative age and is kept.
            if (changed.msecsTo(now) < minAge.count())
                continue;
            if (QFile::remove(path))
                ++removed;
        }
        return removed;
    });
}
