/*
 * Encrypts and decrypts text with AES-256 in counter mode. The stored form is the base64 of the IV
 * followed by the base64 of the cipher bytes, which lets decryption find the IV at a fixed length.
 * The two secure functions fetch the key from the built-in settings and pass it down. Failures
 * surface as an empty text, which is also what an encrypted empty text decrypts to.
 */
#include "core/aes_cipher.h"

#include "platform/builtin_config.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {
const QString kStorageKeySetting = QStringLiteral("storage_key");

QByteArray pkcs7Pad(const QByteArray &data)
{
    // The pad is never 0. With blocks of 16, 5 bytes get 11 more and 16 bytes get a full extra
    // block, so unpadding always has a count to read.
    const int pad = AesCipher::IvSize - data.size() % AesCipher::IvSize;
    return data + QByteArray(pad, char(pad));
}

std::optional<QByteArray> pkcs7Unpad(const QByteArray &data)
{
    // Whole, non-empty blocks guarantee that a last byte exists and that a pad of up to one block
    // fits in the data.
    if (data.isEmpty() || data.size() % AesCipher::IvSize != 0)
        return std::nullopt;
    const int pad = static_cast<unsigned char>(data.back());
    if (pad < 1 || pad > AesCipher::IvSize)
        return std::nullopt;
    // Each pad byte must repeat the count: a final 3 needs the last three bytes to be 3.
    for (int i = data.size() - pad; i < data.size(); ++i)
        if (static_cast<unsigned char>(data[i]) != pad)
            return std::nullopt;
    return data.left(data.size() - pad);
}

// Standard base64 with its "=" padding: whole groups of four, "=" only at the end.
bool isPaddedBase64(QStringView text)
{
    // An empty text passes and decodes to no bytes, which is how the empty cipher part of an
    // unpadded empty text is accepted.
    if (text.size() % 4 != 0)
        return false;
    const qsizetype padding = text.endsWith(QLatin1String("==")) ? 2
        : text.endsWith(QLatin1Char('='))                        ? 1
                                                                 : 0;
    // Since only the trailing padding is left out, an "=" further forward, as in "ab=c", fails
    // here.
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const char16_t c = text[i].unicode();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                || c == '/'))
            return false;
    }
    return true;
}

std::optional<QByteArray> decodeBase64(QStringView text)
{
    if (!isPaddedBase64(text))
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}
} // namespace

std::optional<QByteArray> AesCipher::ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    // OpenSSL gets bare pointers without lengths, so a short key or IV would be read past its end.
    if (key.size() != KeySize || iv.size() != IvSize)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    // Counter mode XORs the data with a key stream, so this one operation both encrypts and
    // decrypts.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, k, v) != 1)
        return std::nullopt;
    // One spare block is the room OpenSSL may ask for; the unused end is cut off below.
    QByteArray out(data.size() + IvSize, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // Empty input skips the update and gives an empty array, which callers can tell from the
    // failure value.
    if (!data.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), o, &written,
               reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()))
            != 1)
        return std::nullopt;
    if (EVP_EncryptFinal_ex(ctx.get(), o + written, &tail) != 1)
        return std::nullopt;
    out.truncate(written + tail);
    return out;
}

QString AesCipher::encryptWithIv(
    const QByteArray &key, const QByteArray &iv, const QString &text, Padding padding)
{
    QByteArray plain = text.toUtf8();
    if (padding == Padding::Pkcs7)
        plain = pkcs7Pad(plain);
    const auto cipher = ctr(key, iv, plain);
    if (!cipher)
        return {};
    // The two parts are encoded separately. Encoding the joined bytes would move the boundary that
    // decrypt cuts at.
    return QString::fromLatin1(iv.toBase64() + cipher->toBase64());
}

QString AesCipher::encrypt(const QByteArray &key, const QString &text)
{
    QByteArray iv(IvSize, Qt::Uninitialized);
    // Each text needs a new IV, because repeating one under the same key would repeat the key
    // stream. If no random bytes can be had, nothing is encrypted.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), IvSize) != 1)
        return {};
    return encryptWithIv(key, iv, text);
}

QString AesCipher::decrypt(const QByteArray &key, const QString &text, Padding padding)
{
    if (text.size() < IvTextSize)
        return {};
    const auto iv = decodeBase64(QStringView(text).left(IvTextSize));
    const auto cipher = decodeBase64(QStringView(text).mid(IvTextSize));
    if (!iv || !cipher || iv->size() != IvSize)
        return {};
    auto plain = ctr(key, *iv, *cipher);
    if (!plain)
        return {};
    // The padding must be the one used for encryption; otherwise pad bytes stay in the text or
    // unpadding fails.
    if (padding == Padding::Pkcs7) {
        plain = pkcs7Unpad(*plain);
        if (!plain)
            return {};
    }
    return QString::fromUtf8(*plain);
}

QByteArray AesCipher::storageKey()
{
    const QString text = BuiltinConfig::text(kStorageKeySetting);
    // 32 bytes take 44 base64 characters including one "=". A setting of any other length gives an
    // empty key, which callers treat as no key.
    if (text.size() != 44)
        return {};
    const auto key = decodeBase64(text);
    if (!key || key->size() != KeySize)
        return {};
    return *key;
}

QString secureEncrypt(const QString &text)
{
    const QByteArray key = AesCipher::storageKey();
    // Without a usable key the result is empty, and the plain text is not handed back in its
    // place.
    if (key.isEmpty())
        return {};
    return AesCipher::encrypt(key, text);
}

QString secureDecrypt(const QString &text, AesCipher::Padding padding)
{
    const QByteArray key = AesCipher::storageKey();
    if (key.isEmpty())
        return {};
    return AesCipher::decrypt(key, text, padding);
}
