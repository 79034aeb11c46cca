#pragma once

#include <QQuickImageProvider>

// "image://tinted/<rrggbb or aarrggbb>/<asset path>": an image of the
// program's assets with every opaque pixel painted in the colour. Serves
// nothing outside assets/images/.
class TintedImageProvider : public QQuickImageProvider
{
public:
    TintedImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
