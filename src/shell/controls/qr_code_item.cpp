/*
 * Encodes a text with libqrencode into a one-bit image and paints that image scaled to the item.
 * Changing the text or level encodes again through rebuild(), while a new colour only repaints. An
 * empty or unencodable text leaves a null image, for which paint() draws nothing.
 */
#include "shell/controls/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

namespace {
// Case does not matter, and an unknown level falls back to L, the lowest error correction.
QRecLevel levelOf(const QString &level)
{
    const QString l = level.toUpper();
    if (l == QLatin1String("M"))
        return QR_ECLEVEL_M;
    if (l == QLatin1String("Q"))
        return QR_ECLEVEL_Q;
    if (l == QLatin1String("H"))
        return QR_ECLEVEL_H;
    return QR_ECLEVEL_L;
}
} // namespace

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{ }

QImage QrCodeItem::encode(const QString &text, const QString &level)
{
    if (text.isEmpty())
        return QImage();
    const QByteArray data = text.toUtf8();
    // Takes bytes with a length, so UTF-8 passes unchanged; version 0 lets the library pick the
    // smallest symbol that fits.
    QRcode *code = QRcode_encodeData(
        int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0, levelOf(level));
    if (!code)
        return QImage();
    QImage image(code->width, code->width, QImage::Format_Mono);
    image.fill(0);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    // Only the lowest bit of a module's byte tells dark from light; the others carry the library's
    // own flags and must be masked off.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x, y, 1);
    QRcode_free(code);
    return image;
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
    Q_EMIT textChanged();
}

void QrCodeItem::setLevel(const QString &level)
{
    if (level == m_level)
        return;
    m_level = level;
    rebuild();
    Q_EMIT levelChanged();
}

void QrCodeItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void QrCodeItem::rebuild()
{
    // The new matrix is in place before failedChanged is sent, so a handler that reads `modules`
    // gets the new size.
    m_matrix = encode(m_text, m_level);
    const bool failed = m_matrix.isNull();
    if (failed != m_failed) {
        m_failed = failed;
        Q_EMIT failedChanged();
    }
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    if (m_matrix.isNull())
        return;
    // Four modules of quiet zone on each side, as scanners expect.
    const int count = m_matrix.width() + 8;
    // For 21 modules in a 390 by 290 item, count is 29, side 290 and module 10. The white square
    // starts at x 50 and the code at x 90, y 40.
    const qreal side = std::min(width(), height());
    const qreal module = side / count;
    const qreal left = (width() - side) / 2 + 4 * module;
    const qreal top = (height() - side) / 2 + 4 * module;
    painter->fillRect(QRectF((width() - side) / 2, (height() - side) / 2, side, side), Qt::white);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    // Each dark square is drawn 0.3 larger than its module, so neighbours overlap and no hairline
    // gaps show at fractional sizes.
    for (int y = 0; y < m_matrix.height(); ++y)
        for (int x = 0; x < m_matrix.width(); ++x)
            if (m_matrix.pixelIndex(x, y) == 1)
                painter->drawRect(QRectF(left + x * module, top + y * module, module + 0.3, module + 0.3));
}
