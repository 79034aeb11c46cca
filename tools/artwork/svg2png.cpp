// Renders the SVG artwork sources into the PNG/JPG files the program ships.
//   korvinet-svg2png in.svg out.png WIDTH HEIGHT
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Paints one SVG over a whole image of the requested size and saves it; the output suffix decides
// both pixel format and fill, and the exit status is 2 for a wrong argument count, 1 for an
// unreadable SVG or a failed save.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s in.svg out.(png|jpg) width height\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const bool jpeg = out.endsWith(QLatin1String(".jpg"));
    QImage image(QString::fromLatin1(argv[3]).toInt(), QString::fromLatin1(argv[4]).toInt(),
        jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // JPEG holds no alpha, so uncovered pixels become black there.
    image.fill(jpeg ? Qt::black : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    return image.save(out, nullptr, jpeg ? 88 : -1) ? 0 : 1;
}
