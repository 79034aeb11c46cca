/*
 * Fetches images by address and hands them to callbacks, trying memory first, then the disk cache,
 * then the network. Callers that ask for an address already under way wait in its m_waiting entry,
 * so one request serves them all. A reply ends in its finished signal, whether it is whole, failed
 * or was aborted by one of the guards. The bytes are decoded on a worker thread, and deliver()
 * then stores the picture and calls whoever waits.
 */
#include "shell/controls/network_image_cache.h"

#include "platform/builtin_config.h"
#include "platform/private_disk_cache.h"
#include "platform/private_files.h"

#include <QAbstractNetworkCache>
#include <QDir>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

namespace {
// Bounds the bytes received; the decoded picture can take far more memory.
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
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    PrivateFiles::makeFolder(cacheRoot);
    m_network->setCache(new PrivateDiskCache(cacheRoot + QStringLiteral("/images"), this));
}

bool NetworkImageCache::allowed(const QUrl &url, NetworkImageKind kind)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (kind == NetworkImageKind::Media)
        return !url.host().isEmpty();
    // Hosts are compared whole, so a listed domain does not cover its subdomains.
    const QStringList hosts = BuiltinConfig::texts(QStringLiteral("html_image_hosts"));
    return hosts.contains(QStringLiteral("*")) || hosts.contains(url.host(), Qt::CaseInsensitive);
}

bool NetworkImageCache::lastFetchFailed(const QUrl &url) const
{
    return m_failed.contains(url);
}

bool NetworkImageCache::isCached(const QUrl &url) const
{
    if (m_images.contains(url))
        return true;
    QAbstractNetworkCache *disk = m_network->cache();
    return disk && disk->metaData(url).isValid();
}

// `done` can run before fetch() returns: at once for a refused address and for a picture held in
// memory.
void NetworkImageCache::fetch(
    const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done, NetworkImageKind kind)
{
    // Every way to a server text's picture ends here, so the host list is
    // checked here.
    if (!allowed(url, kind)) {
        m_failed.insert(url);
        done(QImage());
        return;
    }
    if (const QImage *hit = m_images.object(url)) {
        done(*hit);
        return;
    }
    auto &waiting = m_waiting[url];
    waiting.append({ QPointer<QObject>(receiver), std::move(done) });
    // Someone already waits for this address, so a request is on its way.
    if (waiting.size() > 1)
        return;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // A redirect must not lead to a host the first address could not name.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    // The whole transfer, not only a pause between bytes: a trickle counts too.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(m_fetchTimeout);
    // The request stands still until redirectAllowed is emitted. A relative target is first
    // resolved against the current address, so that it has a host to check.
    connect(reply, &QNetworkReply::redirected, reply, [reply, kind](const QUrl &target) {
        if (allowed(reply->url().resolved(target), kind))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxImageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            deliver(url, QImage());
            return;
        }
        // Decoding a large picture takes long enough to stall the UI.
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Connected before setFuture(), so that even a very short decoding is noticed.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
            watcher->deleteLater();
            deliver(url, watcher->result());
        });
        // readAll() runs here, on the UI thread; the worker gets only the bytes and does not touch
        // the reply.
        watcher->setFuture(QtConcurrent::run([bytes = reply->readAll()] {
            QImage image;
            image.loadFromData(bytes);
            return image;
        }));
    });
}

void NetworkImageCache::deliver(const QUrl &url, const QImage &image)
{
    // The cost is the size in bytes, capped at the whole capacity because QCache refuses anything
    // dearer. A picture that reaches the cap pushes out all others.
    if (!image.isNull())
        m_images.insert(url, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), 64 * 1024 * 1024)));
    if (image.isNull())
        m_failed.insert(url);
    else
        m_failed.remove(url);
    // Taken out before the calls, so a callback that fetches the same address again starts a new
    // entry.
    const auto callbacks = m_waiting.take(url);
    for (const auto &[target, callback] : callbacks) {
        if (target)
            callback(image);
    }
}
