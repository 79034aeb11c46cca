/*
 * Fetches images for several receivers with a memory cache in front of a disk cache. Requests for
 * a URL already being loaded join its waiting list, so one download serves them together. When it
 * ends, the decoded image, or a null one on failure, goes to the receivers that still exist.
 */
#include "network_image_cache.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>

namespace {
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
}

NetworkImageCache &NetworkImageCache::instance()
{
    static NetworkImageCache *cache = new NetworkImageCache;
    return *cache;
}

NetworkImageCache::NetworkImageCache(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_images(64 * 1024 * 1024)
{
    auto *disk = new QNetworkDiskCache(this);
    disk->setCacheDirectory(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images"));
    m_network->setCache(disk);
}

void NetworkImageCache::fetch(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done)
{
    // A hit calls back before fetch returns, so callers must be ready for that.
    if (const QImage *hit = m_images.object(url)) {
        done(*hit);
        return;
    }
    auto &waiting = m_waiting[url];
    waiting.append({ QPointer<QObject>(receiver), std::move(done) });
    if (waiting.size() > 1)
        return;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Exactly 8388608 bytes still pass. An abort also ends in finished, with an error, so the
        // waiters get a null image instead of waiting on.
        if (received > kMaxImageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->readAll());
        // The cost is capped at the cache's whole size because QCache refuses anything dearer: an
        // image of 100000000 bytes counts as 67108864. Failures are not stored, so a later fetch
        // tries again.
        if (!image.isNull())
            m_images.insert(
                url, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), 64 * 1024 * 1024)));
        // Taken out before the callbacks run, so a callback that fetches the same URL starts a new
        // list.
        const auto callbacks = m_waiting.take(url);
        for (const auto &[target, callback] : callbacks) {
            if (target)
                callback(image);
        }
    });
}
