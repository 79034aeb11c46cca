/*
 * Splits an image id into colour and path, loads that resource and recolours it, giving a null
 * image when a part is unusable.
 */
#include "shell/theme/tinted_image_provider.h"

#include "shell/theme/themed_assets.h"

#include <QColor>
#include <QPainter>

TintedImageProvider::TintedImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage TintedImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QColor color(slash > 0 ? QLatin1Char('#') + id.left(slash) : QString());
    const QString path = slash > 0 ? id.mid(slash + 1) : QString();
    if (!color.isValid() || !isSafeAssetPath(path))
        return {};
    QImage image(QStringLiteral(":/") + path);
    if (image.isNull())
        return {};
    // A size with a zero side leaves the image unscaled; 100x50 asked at 40x40 becomes 40x20.
    if (requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn takes the colour from the fill and scales its alpha by the image's, so soft edges
    // stay soft; this needs the alpha format set above.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    if (size)
        *size = image.size();
    return image;
}
