#pragma once

#include "shell/controls/network_image_cache.h"

#include <QQuickAsyncImageProvider>

// "image://netimage/<percent-encoded web address>": images of server texts,
// and "image://netmedia/<...>": ad and other media, through the shared
// network image cache.
class NetworkImageProvider : public QQuickAsyncImageProvider
{
public:
    explicit NetworkImageProvider(NetworkImageKind kind = NetworkImageKind::HtmlText)
        : m_kind(kind)
    { }
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    NetworkImageKind m_kind;
};

class QQmlEngine;
// Adds both providers to the engine unless it has them.
void addNetworkImageProviders(QQmlEngine *engine);
