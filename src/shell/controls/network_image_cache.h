#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

// Images of web addresses shown inside server texts: fetched once, kept in
// memory and in the disk cache, shared by every view. Lives on the UI thread.
class NetworkImageCache : public QObject
{
    Q_OBJECT

public:
    static NetworkImageCache &instance();

    // Calls back on the UI thread with the image (null on failure, and at
    // once for an address that is not allowed).
    void fetch(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done);
    // Server texts load images only from the configured hosts ("*": any), over the web.
    static bool allowed(const QUrl &url);

private:
    explicit NetworkImageCache(QObject *parent = nullptr);
    void deliver(const QUrl &url, const QImage &image);
    QNetworkAccessManager *m_network;
    QCache<QUrl, QImage> m_images;
    QHash<QUrl, QList<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>>> m_waiting;
};
