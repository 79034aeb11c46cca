#include "shell/controls/network_image_provider.h"

#include "shell/controls/network_image_response.h"

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    return new NetworkImageResponse(QUrl(QUrl::fromPercentEncoding(id.toLatin1())), requestedSize);
}
