/*
 * Decodes the web address from the image id and leaves the loading to a NetworkImageResponse; a
 * free function registers one provider for each kind of image.
 */
#include "shell/controls/network_image_provider.h"

#include "shell/controls/network_image_response.h"

#include <QQmlEngine>

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    return new NetworkImageResponse(QUrl(QUrl::fromPercentEncoding(id.toLatin1())), requestedSize, m_kind);
}

void addNetworkImageProviders(QQmlEngine *engine)
{
    if (!engine)
        return;
    // The engine takes ownership of a provider added to it.
    if (!engine->imageProvider(QStringLiteral("netimage")))
        engine->addImageProvider(QStringLiteral("netimage"), new NetworkImageProvider);
    if (!engine->imageProvider(QStringLiteral("netmedia")))
        engine->addImageProvider(
            QStringLiteral("netmedia"), new NetworkImageProvider(NetworkImageKind::Media));
}
