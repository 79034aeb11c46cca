/*
 * Keeps one process-wide record of the issued codes and draws a code as a PNG. Issuing stores the
 * code, lifts any expiry and counts the send; matching then compares with the stored code alone.
 * Neither consults the expiry, the send limit or the scripted reasons, so callers query those
 * themselves.
 */
#include "tests/fake_service/verification_store.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

FakeVerificationStore &FakeVerificationStore::instance()
{
    static FakeVerificationStore store;
    return store;
}

void FakeVerificationStore::reset()
{
    // Assigning a fresh object restores every default and drops the fixed code, while references
    // from instance() stay valid.
    instance() = FakeVerificationStore();
}

QString FakeVerificationStore::issue(const QString &contact)
{
    // The random part is 0 to 899999, so the code runs from 100000 to 999999 and has six digits.
    const QString code = m_fixedCode.isEmpty()
        ? QString::number(100000 + QRandomGenerator::global()->bounded(900000))
        : m_fixedCode;
    m_codes.insert(contact, code);
    m_expired.removeAll(contact);
    ++m_sends[contact];
    return code;
}

bool FakeVerificationStore::matches(const QString &contact, const QString &code) const
{
    const auto it = m_codes.constFind(contact);
    return it != m_codes.constEnd() && *it == code;
}

QByteArray FakeVerificationStore::captchaPng(const QString &code)
{
    // Seven-segment digits: drawn without fonts, so any process can make it.
    static const quint8 segments[10] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };
    constexpr int w = 24;
    constexpr int h = 40;
    constexpr int t = 4;
    QImage image(int(code.size()) * (w + 10) + 10, h + 20, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xf1, 0xe8));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < code.size(); ++i) {
        const int digit = code.at(i).digitValue();
        // A non-digit leaves a blank cell, since x follows the index.
        if (digit < 0)
            continue;
        const int x = 10 + int(i) * (w + 10);
        const int y = 10;
        // Bit s of a digit's mask draws parts[s], so keep this order.
        const QRect parts[7] = { { x, y, w, t }, { x + w - t, y, t, h / 2 },
            { x + w - t, y + h / 2, t, h / 2 }, { x, y + h - t, w, t }, { x, y + h / 2, t, h / 2 },
            { x, y, t, h / 2 }, { x, y + h / 2 - t / 2, w, t } };
        painter.setBrush(QColor(0x30, 0x40, 0x90));
        for (int s = 0; s < 7; ++s)
            if (segments[digit] & (1 << s))
                painter.drawRect(parts[s]);
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
