/*
 * Declares the answer to one image request: it starts by itself after construction and ends with
 * finished(), after which textureFactory() has the picture or errorString() says why there is
 * none.
 */
#pragma once

#include "shell/controls/network_image_cache.h"

#include <QImage>
#include <QQuickImageResponse>
#include <QUrl>

// One image request of the network image provider.
class NetworkImageResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    NetworkImageResponse(
        const QUrl &url, const QSize &requestedSize, NetworkImageKind kind = NetworkImageKind::HtmlText);
    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override { return m_error; }

private:
    void start();
    void finish(const QImage &image);
    QUrl m_url;
    QSize m_requestedSize;
    NetworkImageKind m_kind;
    QImage m_image;
    QString m_error;
};
