/*
 * Checks QR encoding at two levels, first through the static encoder, where a null image means
 * failure, and then through a live QML item, whose failed state must follow each change of its
 * text.
 */
#include "shell/controls/qr_code_item.h"
#include "tests/support/page_test.h"

using QrCode = PageTest;

// Empty text and oversized text both fail, so a caller has to test for a null image before using
// its size.
TEST_F(QrCode, EncodesTextAndFlagsWhatItCannotDraw)
{
    const QImage low
        = QrCodeItem::encode(QStringLiteral("https://pay.example.invalid/p/9001"), QStringLiteral("L"));
    const QImage high
        = QrCodeItem::encode(QStringLiteral("https://pay.example.invalid/p/9001"), QStringLiteral("H"));
    ASSERT_FALSE(low.isNull());
    EXPECT_EQ(low.width(), low.height());
    // More error correction needs more modules for the same text.
    EXPECT_GT(high.width(), low.width());
    EXPECT_TRUE(QrCodeItem::encode(QString(), QStringLiteral("L")).isNull());
    // Far beyond what a code can hold.
    EXPECT_TRUE(QrCodeItem::encode(QString(8000, QLatin1Char('x')), QStringLiteral("H")).isNull());

    QObject *object = m_harness.createFromText(
        "import QtQuick\nimport Korvinet\nQrCodeItem { width: 200; height: 200; level: \"L\" }");
    auto *item = qobject_cast<QrCodeItem *>(object);
    ASSERT_NE(item, nullptr) << m_harness.lastErrors().toStdString();
    // An item created without text starts out failed. Setting "hello" clears that and clearing the
    // text brings it back, so the flag reflects the current text and doesn't stick.
    EXPECT_TRUE(item->failed());
    item->setText(QStringLiteral("hello"));
    EXPECT_FALSE(item->failed());
    EXPECT_GT(item->modules(), 0);
    item->setText(QString());
    EXPECT_TRUE(item->failed());
}
