/*
 * Answers an image request by checking the URL's scheme and host, fetching it through the shared
 * cache and scaling the result. Each path ends with finished, whether it leaves an image or an
 * error text, since the requester waits for that signal.
 */
#include "network_image_response.h"

#include "builtin_config.h"
#include "network_image_cache.h"

#include <QCoreApplication>

NetworkImageResponse::NetworkImageResponse(const QUrl &url, const QSize &requestedSize)
    : m_url(url)
    , m_requestedSize(requestedSize)
{
    // The provider may ask from a loader thread; the cache lives on the UI one.
    moveToThread(QCoreApplication::instance()->thread());
    // Queued, so start runs from the UI thread's event loop and finished cannot come before the
    // constructor's caller has had a chance to connect.
    QMetaObject::invokeMethod(this, &NetworkImageResponse::start, Qt::QueuedConnection);
}

void NetworkImageResponse::start()
{
    const QString scheme = m_url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        m_error = QStringLiteral("not a web address");
        Q_EMIT finished();
        return;
    }
    // Server texts load images only from the configured hosts ("*": any).
    const QStringList hosts = BuiltinConfig::texts(QStringLiteral("html_image_hosts"));
    if (!hosts.contains(QStringLiteral("*")) && !hosts.contains(m_url.host(), Qt::CaseInsensitive)) {
        m_error = QStringLiteral("image host not allowed");
        Q_EMIT finished();
        return;
    }
    NetworkImageCache::instance().fetch(m_url, this, [this](const QImage &image) {
        m_image = image;
        // The image is fitted inside the requested size: 400x200 asked for at 100x100 becomes
        // 100x50. A size with a zero or negative side leaves it unscaled.
        if (!m_image.isNull() && m_requestedSize.isValid() && !m_requestedSize.isEmpty())
            m_image = m_image.scaled(m_requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (m_image.isNull())
            m_error = QStringLiteral("image not loaded");
        Q_EMIT finished();
    });
}

QQuickTextureFactory *NetworkImageResponse::textureFactory() const
{
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}
