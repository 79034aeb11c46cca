/*
 * Loads one image for a view: the response moves itself to the UI thread, fetches through the
 * shared cache, scales the result on a worker thread if a size was asked for, and emits finished()
 * whatever the outcome.
 */
#include "shell/controls/network_image_response.h"

#include "shell/controls/network_image_cache.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent>

NetworkImageResponse::NetworkImageResponse(const QUrl &url, const QSize &requestedSize, NetworkImageKind kind)
    : m_url(url)
    , m_requestedSize(requestedSize)
    , m_kind(kind)
{
    // The provider may ask from a loader thread; the cache lives on the UI one.
    moveToThread(QCoreApplication::instance()->thread());
    // Queued, so start() runs from the UI thread's event loop even when the constructor runs on
    // another thread.
    QMetaObject::invokeMethod(this, &NetworkImageResponse::start, Qt::QueuedConnection);
}

void NetworkImageResponse::start()
{
    // fetch() would refuse too, but only with a null image; checking here gives the error its own
    // text.
    if (!NetworkImageCache::allowed(m_url, m_kind)) {
        m_error = QStringLiteral("image host not allowed");
        Q_EMIT finished();
        return;
    }
    NetworkImageCache::instance().fetch(
        m_url, this,
        [this](const QImage &image) {
            // A size counts only with both sides above zero; otherwise the image is passed on
            // unscaled.
            if (image.isNull() || !m_requestedSize.isValid() || m_requestedSize.isEmpty()) {
                finish(image);
                return;
            }
            // Scaled off the UI thread; the watcher goes with this response if the view drops it.
            auto *watcher = new QFutureWatcher<QImage>(this);
            connect(watcher, &QFutureWatcher<QImage>::finished, this,
                [this, watcher] { finish(watcher->result()); });
            watcher->setFuture(QtConcurrent::run([image, size = m_requestedSize] {
                // Example: 400 by 200 asked for at 100 by 100 becomes 100 by 50.
                return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }));
        },
        m_kind);
}

void NetworkImageResponse::finish(const QImage &image)
{
    m_image = image;
    if (m_image.isNull())
        m_error = QStringLiteral("image not loaded");
    Q_EMIT finished();
}

QQuickTextureFactory *NetworkImageResponse::textureFactory() const
{
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}
