#pragma once

#include <QNetworkDiskCache>

// A network disk cache whose folders and files only this user can read.
// Qt lays the cache out with the umask's modes; this one sets its own on the
// folders it made and on each entry as it is written. Entries Qt would write
// by itself later (compressed text) are not kept on disk.
class PrivateDiskCache final : public QNetworkDiskCache
{
    Q_OBJECT
public:
    explicit PrivateDiskCache(const QString &directory, QObject *parent = nullptr);

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override;
};
