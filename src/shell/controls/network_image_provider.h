#pragma once

#include <QQuickAsyncImageProvider>

// "image://netimage/<percent-encoded web address>": images of server texts,
// through the shared network image cache.
class NetworkImageProvider : public QQuickAsyncImageProvider
{
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
