#include "platform/private_disk_cache.h"

#include "platform/private_files.h"

#include <QFileDevice>

PrivateDiskCache::PrivateDiskCache(const QString &directory, QObject *parent)
    : QNetworkDiskCache(parent)
{
    PrivateFiles::makeFolder(directory);
    setCacheDirectory(directory);
    // The layout Qt has just made inside it; entries get their mode as they
    // are written.
    PrivateFiles::restrictFolders(directory);
}

QIODevice *PrivateDiskCache::prepare(const QNetworkCacheMetaData &metaData)
{
    QIODevice *device = QNetworkDiskCache::prepare(metaData);
    if (!device)
        return nullptr;
    if (auto *file = qobject_cast<QFileDevice *>(device)) {
        // Still the temporary file: the entry keeps this mode once committed.
        file->setPermissions(PrivateFiles::kFileMode);
        return device;
    }
    // A memory buffer: Qt would create the file itself, with the umask's
    // mode, when the entry is inserted. Removing the url cancels it.
    remove(metaData.url());
    return nullptr;
}
