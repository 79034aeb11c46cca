/*
 * Checks the AES counter-mode cipher and the text form in which encrypted values are stored: a
 * base64 IV followed by the base64 ciphertext. The raw cipher is compared with a published vector
 * first, and the stored form is then tested for round trips, damaged input and strict base64. Bad
 * input or a bad key gives an empty string and not an exception, so callers have to treat an empty
 * result as a possible failure. The storage helpers use the same cipher with a key taken from the
 * configuration.
 */
#include "core/aes_cipher.h"
#include "platform/builtin_config.h"

#include <gtest/gtest.h>

namespace {
// NIST SP 800-38A, F.5.5 CTR-AES256.Encrypt.
const QByteArray kKey
    = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// All 16 bytes form the first counter block. The stored-text tests also use it as the IV.
const QByteArray kCounter = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
const QByteArray kPlain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                              "ae2d8a571e03ac9c9eb76fac45af8e51"
                                              "30c81c46a35ce411e5fbc1191a0a52ef"
                                              "f69f2445df4f9b17ad2b417be66c3710");
const QByteArray kCipher = QByteArray::fromHex("601ec313775789a5b7a7f504bbf3d228"
                                               "f443e3ca4d62b59aca84e990cacaf5c5"
                                               "2b0930daa23de94ce87017ba2d84988d"
                                               "dfc9c58db67aada613c2dd08457941a6");

// The two parts are encoded separately, not as one run of bytes. A 16-byte IV therefore takes
// exactly 24 characters, ending in "==", and the ciphertext begins at a fixed place.
QString storedForm(const QByteArray &iv, const QByteArray &cipher)
{
    return QString::fromLatin1(iv.toBase64() + cipher.toBase64());
}
} // namespace

// Counter mode XORs the data with a key stream, so one function both encrypts and decrypts, and
// the output is as long as the input.
TEST(AesCipher, MatchesPublishedCounterModeVector)
{
    EXPECT_EQ(AesCipher::ctr(kKey, kCounter, kPlain).value(), kCipher);
    EXPECT_EQ(AesCipher::ctr(kKey, kCounter, kCipher).value(), kPlain);
    // A stream cut mid-block still decrypts to the same prefix.
    EXPECT_EQ(AesCipher::ctr(kKey, kCounter, kCipher.left(37)).value(), kPlain.left(37));
}

TEST(AesCipher, UnpaddedStoredTextDecryptsVector)
{
    // The 21 bytes are one block and five bytes more. They are not valid UTF-8, but both sides go
    // through the same conversion, so the comparison still holds.
    const QString stored = storedForm(kCounter, kCipher.left(21));
    EXPECT_EQ(AesCipher::decrypt(kKey, stored, AesCipher::Padding::None), QString::fromUtf8(kPlain.left(21)));
    // The padded reader refuses the same text: its length is not whole blocks.
    EXPECT_EQ(AesCipher::decrypt(kKey, stored), QString());
}

TEST(AesCipher, CounterCarriesAcrossAllBytes)
{
    // The counter is one 128-bit number: ff..ff wraps to 00..00.
    const QByteArray top(16, char(0xff));
    const QByteArray zero(16, char(0));
    // Both blocks hold the same bytes, so equal ciphertext means an equal key stream. The second
    // block after ff..ff can then be compared with the first block that starts from zero.
    const QByteArray twoBlocks(32, 'a');
    const QByteArray out = AesCipher::ctr(kKey, top, twoBlocks).value();
    EXPECT_EQ(out.mid(16), AesCipher::ctr(kKey, zero, twoBlocks.left(16)).value());
}

// Equal texts must encrypt differently, because a fresh IV is drawn for each call. Reusing an IV
// with the same key in counter mode would repeat the key stream.
TEST(AesCipher, RoundTripsWithFreshIvAndStoredShape)
{
    const QStringList texts = { QString(), QStringLiteral("a"), QString(15, 'x'), QString(16, 'y'),
        QStringLiteral("{\"token\":\"中文 ✓\"}") };
    for (const QString &text : texts) {
        const QString first = AesCipher::encrypt(kKey, text);
        const QString second = AesCipher::encrypt(kKey, text);
        EXPECT_NE(first, second) << text.toStdString();
        const int plainBytes = int(text.toUtf8().size());
        // Padding adds 1 to 16 bytes, so 15 bytes become 16 but 16 become 32. As base64 these take
        // 24 and 44 characters, giving stored sizes of 48 and 68. The length is counted in UTF-8
        // bytes, since the Chinese characters take more than one each.
        const int cipherBytes = (plainBytes / 16 + 1) * 16;
        EXPECT_EQ(first.size(), 24 + (cipherBytes + 2) / 3 * 4) << text.toStdString();
        EXPECT_TRUE(first.left(24).endsWith(QStringLiteral("==")));
        EXPECT_EQ(AesCipher::decrypt(kKey, first), text);
        EXPECT_EQ(AesCipher::decrypt(kKey, second), text);
    }
    // Even an empty text fills one block of padding: 24 characters for the IV and 24 for the
    // block. A stored empty value thus differs from the empty string that signals failure.
    EXPECT_EQ(AesCipher::encrypt(kKey, QString()).size(), 48);
}

TEST(AesCipher, DamagedStoredTextsNeverRaise)
{
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QString good = AesCipher::encryptWithIv(kKey, iv, QStringLiteral("hello world"));
    ASSERT_EQ(AesCipher::decrypt(kKey, good), QStringLiteral("hello world"));

    QString otherIv = good;
    // Changes one character inside the IV part to another valid one, so the text still decodes and
    // only the IV differs. Here the fourth character, C, becomes A and the third byte goes from 02
    // to 00.
    otherIv[3] = otherIv[3] == 'A' ? 'B' : 'A';
    const QString wrongKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());

    struct Case
    {
        const char *name;
        QString text;
    };
    // Each row breaks one rule of the stored form. "hello world" pads to 16 bytes, or 24
    // characters, so cutting four leaves 15 bytes, which is not a whole block. An IV of 12 bytes
    // takes only 16 characters, which moves the start of the ciphertext.
    const Case cases[] = {
        { "empty", QString() },
        { "shorter than the IV", good.left(23) },
        { "IV only", good.left(24) },
        { "cut ciphertext", good.left(good.size() - 4) },
        { "bad base64", good.left(30) + QStringLiteral("!!!!") + good.mid(34) },
        { "IV of the wrong length", QString::fromLatin1(QByteArray(12, 'i').toBase64()) + good.mid(24) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AesCipher::decrypt(kKey, c.text), QString()) << c.name;

    // A changed IV gives other bytes: either a padding failure ("") or a
    // wrong text, never the original and never an exception.
    EXPECT_NE(AesCipher::decrypt(kKey, otherIv), QStringLiteral("hello world"));
    EXPECT_NE(AesCipher::decrypt(QByteArray(32, 'k'), good), QStringLiteral("hello world"));
    // The base64 form of a 32-byte key is 44 characters long. Passed as it stands it has the wrong
    // length, and encryption returns an empty string.
    EXPECT_EQ(AesCipher::encrypt(wrongKey.toLatin1(), QStringLiteral("x")), QString()) << "44-byte key";
}

TEST(AesCipher, StorageKeyComesFromConfiguration)
{
    ASSERT_EQ(AesCipher::storageKey().size(), 32);
    const QString stored = secureEncrypt(QStringLiteral("value"));
    EXPECT_EQ(secureDecrypt(stored), QStringLiteral("value"));

    // The override takes effect on the next call, so the key is not held from the earlier use. A
    // configured key of the wrong length counts as no key, and both helpers then return an empty
    // string, even for a text stored before.
    BuiltinConfig::setOverride(QStringLiteral("storage_key"), QStringLiteral("too short"));
    EXPECT_TRUE(AesCipher::storageKey().isEmpty());
    EXPECT_EQ(secureEncrypt(QStringLiteral("value")), QString());
    EXPECT_EQ(secureDecrypt(stored), QString());
    BuiltinConfig::resetOverrides();
}

TEST(AesCipher, OnlyPaddedStandardBase64Decrypts)
{
    // 22 bytes leave one over after seven groups of three, so the ciphertext ends in "==". The
    // rows below need that padding to remove or move it.
    const QString plain = QString::fromUtf8(kPlain.left(22));
    const QString iv = QString::fromLatin1(kCounter.toBase64());
    const QString cipher = QString::fromLatin1(kCipher.left(22).toBase64());
    ASSERT_TRUE(cipher.endsWith(QStringLiteral("==")));
    ASSERT_EQ(AesCipher::decrypt(kKey, iv + cipher, AesCipher::Padding::None), plain);

    // The vector holds both "+" and "/".
    QString urlSafe = iv + cipher;
    for (qsizetype i = 0; i < urlSafe.size(); ++i)
        urlSafe[i] = urlSafe[i] == '+' ? QChar('-') : urlSafe[i] == '/' ? QChar('_') : urlSafe[i];
    struct Case
    {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        { "ciphertext without its padding", iv + QString(cipher).remove(QLatin1Char('=')) },
        { "one padding character missing", iv + cipher.chopped(1) },
        { "padding in the middle", iv + cipher.left(4) + QStringLiteral("==") + cipher.mid(6) },
        { "data after the padding", iv + cipher + QStringLiteral("QUJD") },
        { "a line break inside", iv + cipher.left(8) + QStringLiteral("\n") + cipher.mid(8) },
        { "URL-safe alphabet", urlSafe },
    };
    for (const Case &c : cases) {
        // Without block padding the base64 form alone decides the result. The padded reader would
        // refuse 22 bytes anyway, because they are not whole blocks.
        EXPECT_EQ(AesCipher::decrypt(kKey, c.text, AesCipher::Padding::None), QString()) << c.name;
        EXPECT_EQ(AesCipher::decrypt(kKey, c.text), QString()) << c.name;
    }
}
