/*
 * Turns a request into masked bytes and a server's reply back into a TcpResult. Outgoing, the JSON
 * text is XORed with one key byte; incoming, the reply passes unmaskTcpPayload() and then
 * parseTcpReply(). Both masks derive their key from the total length, so a reply can be unmasked
 * only once it is complete. No state is kept between calls, which lets worker threads decode
 * replies.
 */
#include "api/tcp_codec.h"

#include "platform/clock.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {
// Also quotes and escapes strings: the value a becomes ["a"], and dropping the first and last byte
// leaves "a" with its quotes.
QByteArray jsonText(const QJsonValue &value)
{
    // QJsonDocument only writes containers; strip the one-element array.
    QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}
} // namespace

QJsonObject TcpResult::toMap() const
{
    if (isError())
        return { { QStringLiteral("error"), error } };
    return { { QStringLiteral("data"), data } };
}

TcpResult TcpResult::success(const QJsonObject &data)
{
    TcpResult r;
    r.data = data;
    return r;
}

TcpResult TcpResult::failure(const QString &message, const QString &code, const QString &type)
{
    TcpResult r;
    r.error = { { QStringLiteral("message"), message }, { QStringLiteral("code"), code },
        { QStringLiteral("type"), type } };
    return r;
}

QByteArray encodeTcpRequestPayload(const TcpRequest &request, qint64 timestampMs)
{
    // The key order is part of the wire format, so the object is written by hand.
    QByteArray out;
    // A QJsonObject would sort its keys and put data first.
    out += "{\"path\":" + jsonText(request.path);
    out += ",\"domain\":" + jsonText(request.domain);
    out += ",\"data\":" + QJsonDocument(request.data).toJson(QJsonDocument::Compact);
    out += ",\"timestamp\":" + QByteArray::number(timestampMs) + '}';
    return out;
}

QByteArray encodeTcpRequest(const TcpRequest &request)
{
    return maskTcpPayload(encodeTcpRequestPayload(request, Clock::nowMs()));
}

QByteArray maskTcpPayload(const QByteArray &payload)
{
    // A payload of 300 bytes gives the key 44; one of 256 bytes gives 0 and goes out unchanged.
    const char k = char(payload.size() % 256);
    QByteArray out(payload.size(), Qt::Uninitialized);
    const char *in = payload.constData();
    char *o = out.data();
    for (qsizetype i = 0; i < payload.size(); ++i)
        o[i] = in[i] ^ k;
    return out;
}

// The first byte is sent as it is and starts the chain. For the three bytes 41 00 02 (hex) the key
// is 3: 00 ^ 03 ^ 41 gives 42, then 02 ^ 03 ^ 42 gives 43, so the text is "ABC".
QByteArray unmaskTcpPayload(const QByteArray &reply)
{
    const qsizetype n = reply.size();
    if (n == 0)
        return {};
    const unsigned char k = static_cast<unsigned char>(n % 256);
    QByteArray out(n, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(reply.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // out[i] = out[0] ^ (in[1] ^ k) ^ ... ^ (in[i] ^ k): a running XOR, taken
    // eight bytes at a time with a prefix XOR inside each word.
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    unsigned char prev = in[0];
    o[0] = prev;
    qsizetype i = 1;
    // The left shifts below carry a byte into those after it in memory only on a little-endian
    // machine; elsewhere the byte loop does all the work.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        const quint64 kk = kOnes * k;
        for (; i + 8 <= n; i += 8) {
            quint64 x;
            std::memcpy(&x, in + i, 8);
            x ^= kk;
            // The three shifts double the reach from one byte to two, four and eight, so each byte
            // ends up XORed with those before it in the word; prev then links in the previous
            // word.
            x ^= x << 8;
            x ^= x << 16;
            x ^= x << 32;
            x ^= kOnes * prev;
            std::memcpy(o + i, &x, 8);
            prev = static_cast<unsigned char>(x >> 56);
        }
    }
    // Finishes what fills no whole word: with 20 bytes, the words cover 1 to 8 and 9 to 16,
    // leaving 17 to 19.
    for (; i < n; ++i) {
        prev = in[i] ^ k ^ prev;
        o[i] = prev;
    }
    return out;
}

QByteArray maskTcpReply(const QByteArray &plain)
{
    const qsizetype n = plain.size();
    if (n == 0)
        return {};
    const unsigned char k = static_cast<unsigned char>(n % 256);
    QByteArray out(n, Qt::Uninitialized);
    const auto *p = reinterpret_cast<const unsigned char *>(plain.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    o[0] = p[0];
    for (qsizetype i = 1; i < n; ++i)
        o[i] = p[i] ^ k ^ p[i - 1];
    return out;
}

TcpResult parseTcpReply(const QByteArray &unmasked)
{
    // Checked without building a QString: the text is only needed for an error.
    if (!unmasked.isValidUtf8())
        return TcpResult::failure(QStringLiteral("Invalid UTF-8 in reply"), QStringLiteral("6006"),
            QStringLiteral("Utf8DecodeError"));
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(unmasked, &error);
    // Valid JSON that is an array also fails here, as callers expect an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString why = error.error != QJsonParseError::NoError
            ? error.errorString() + QStringLiteral(" at offset ") + QString::number(error.offset)
            : QStringLiteral("not a JSON object");
        const QString excerpt = replyExcerpt(unmasked);
        TcpResult failure = TcpResult::failure(
            excerpt + QStringLiteral(" - ") + why, QStringLiteral("6007"), QStringLiteral("JsonParseError"));
        failure.error.insert(QStringLiteral("excerpt"), excerpt);
        return failure;
    }
    return TcpResult::success(doc.object());
}

QString replyExcerpt(const QByteArray &utf8)
{
    // Four bytes at most per character: this many bytes hold the excerpt.
    const qsizetype bytes = kTcpErrorExcerptLength * 4;
    // The cut at 800 bytes may split a character, but in valid UTF-8 that one lies beyond the 200
    // units kept.
    QString text = QString::fromUtf8(utf8.left(bytes));
    if (text.size() <= kTcpErrorExcerptLength && utf8.size() <= bytes)
        return text;
    text.truncate(kTcpErrorExcerptLength);
    // Lengths count UTF-16 units, so an emoji after 199 letters would be cut in half; its first
    // half is dropped.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text + QChar(0x2026);
}
