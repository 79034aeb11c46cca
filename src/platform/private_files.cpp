#include "platform/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

bool PrivateFiles::makeFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The missing folders, from the deepest up to the first that exists.
    QStringList missing;
    for (QString at = target; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString &folder : missing)
        if (!QDir().mkdir(folder, kFolderMode) && !QFileInfo(folder).isDir())
            return false;
    const QFileInfo info(target);
    return info.isDir() && QFile::setPermissions(target, kFolderMode);
}

void PrivateFiles::restrictFolders(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return;
    QFile::setPermissions(path, kFolderMode);
    QDirIterator it(path, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), kFolderMode);
}
