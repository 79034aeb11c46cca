#include "shell/theme/start_picture.h"

#include <QFuture>
#include <QImageReader>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {
const char kPicture[] = ":/assets/images/themes/korvinet/background_plain.jpg";

// As the page's Image crops it: scaled down (never up) until it just covers
// the size asked for.
QImage decode(QSize size)
{
    QImageReader reader(QString::fromLatin1(kPicture), "jpeg");
    // Read as the JPEG it is: a reader that may also detect the format
    // loads every image-format plugin first to ask each.
    reader.setAutoDetectImageFormat(false);
    const QSize full = reader.size();
    if (size.isValid() && full.isValid()) {
        const QSize covering = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < full.width())
            reader.setScaledSize(covering);
    }
    return reader.read();
}

struct Prepared
{
    QMutex mutex;
    QSize size;
    std::optional<QFuture<QImage>> image;
    bool begun = false;
};

Prepared &prepared()
{
    static Prepared p;
    return p;
}
} // namespace

void StartPicture::prepare(QSize size)
{
    Prepared &p = prepared();
    const QMutexLocker lock(&p.mutex);
    if (p.begun)
        return;
    p.begun = true;
    p.size = size;
    p.image = QtConcurrent::run(&decode, size);
}

bool StartPicture::pending()
{
    Prepared &p = prepared();
    const QMutexLocker lock(&p.mutex);
    return p.image.has_value();
}

StartPictureProvider::StartPictureProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QImage StartPictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    if (id == QLatin1String("plain")) {
        std::optional<QFuture<QImage>> ready;
        {
            Prepared &p = prepared();
            const QMutexLocker lock(&p.mutex);
            // Handed over once: the page's texture is then the only copy.
            if (p.image && p.size == requestedSize)
                ready.swap(p.image);
        }
        image = ready ? ready->result() : decode(requestedSize);
    }
    if (size)
        *size = image.size();
    return image;
}
