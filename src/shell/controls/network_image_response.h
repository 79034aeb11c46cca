#pragma once

#include <QImage>
#include <QQuickImageResponse>
#include <QUrl>

// One image request of the network image provider.
class NetworkImageResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    NetworkImageResponse(const QUrl &url, const QSize &requestedSize);
    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override { return m_error; }

private:
    void start();
    void finish(const QImage &image);
    QUrl m_url;
    QSize m_requestedSize;
    QImage m_image;
    QString m_error;
};
