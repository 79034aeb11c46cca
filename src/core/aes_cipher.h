#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// AES-256 in counter mode, the cipher of every secure value and of the host
// lists that fallback pages publish. A stored text is base64(IV) (24
// characters, 16 bytes) followed by base64(ciphertext).
class AesCipher
{
public:
    enum class Padding { Pkcs7, None };

    static constexpr int KeySize = 32;
    static constexpr int IvSize = 16;
    static constexpr int IvTextSize = 24;

    // Raw counter-mode transform (the same call encrypts and decrypts). The
    // IV is the initial 128-bit big-endian counter block. None on a bad key
    // or IV length or a library failure.
    static std::optional<QByteArray> ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &data);

    // Stored text of text with a fresh random IV; "" on any failure.
    static QString encrypt(const QByteArray &key, const QString &text);
    // Same with a given IV (tests and deterministic callers).
    static QString encryptWithIv(
        const QByteArray &key, const QByteArray &iv, const QString &text, Padding padding = Padding::Pkcs7);
    // Value of a stored text; "" on any failure (short text, bad base64, bad
    // padding). Without padding the ciphertext is a stream of any length.
    // Malformed UTF-8 becomes replacement characters, never a failure.
    static QString decrypt(const QByteArray &key, const QString &text, Padding padding = Padding::Pkcs7);

    // The storage key (32 bytes) from the built-in configuration; empty when
    // it is missing or not a 44-character base64 text of 32 bytes.
    static QByteArray storageKey();
};

// The storage cipher with the storage key.
QString secureEncrypt(const QString &text);
QString secureDecrypt(const QString &text, AesCipher::Padding padding = AesCipher::Padding::Pkcs7);
