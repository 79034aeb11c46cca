#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Wire format of the TCP API protocol: one masked JSON request per connection,
// one chained-mask reply read until the server closes.

// Replies up to this size are decoded on the event loop.
inline constexpr qsizetype kTcpInlineDecodeLimit = 65536;
// Replies of this size or more always wait for a decode worker.
inline constexpr qsizetype kTcpAlwaysWorkerSize = 524288;
// A reply beyond this stops the read, so a runaway peer cannot exhaust memory.
inline constexpr qsizetype kTcpMaxReplySize = qsizetype(64) * 1024 * 1024;
// A reply that is no JSON object is quoted in its error this far, no further.
inline constexpr qsizetype kTcpErrorExcerptLength = 200;

struct TcpRequest
{
    QString path;
    QString domain;
    QJsonObject data;
};

// Either the reply object (data) or an error {"message", "code", "type"}. An
// error that quotes the reply also holds the quoted part as "excerpt", so
// reports can leave the server's bytes out.
struct TcpResult
{
    QJsonObject data;
    QJsonObject error;

    bool isError() const { return !error.isEmpty(); }
    // {"data": data} or {"error": error}
    QJsonObject toMap() const;

    static TcpResult success(const QJsonObject &data);
    static TcpResult failure(const QString &message, const QString &code, const QString &type);
};

// JSON text of {"path", "domain", "data", "timestamp"} in that key order, unmasked.
QByteArray encodeTcpRequestPayload(const TcpRequest &request, qint64 timestampMs);
// The masked bytes to write, stamped with the current time.
QByteArray encodeTcpRequest(const TcpRequest &request);
// XOR of every byte with (size mod 256); its own inverse.
QByteArray maskTcpPayload(const QByteArray &payload);
// Chained unmasking of a reply: out[i] = in[i] ^ k ^ out[i-1], k = size mod 256.
QByteArray unmaskTcpPayload(const QByteArray &reply);
// The inverse of unmaskTcpPayload (what a server sends).
QByteArray maskTcpReply(const QByteArray &plain);
// Strict UTF-8, then a JSON object.
TcpResult parseTcpReply(const QByteArray &unmasked);
// The first kTcpErrorExcerptLength characters of UTF-8 text, with "…" when
// there is more; never decodes more than it keeps.
QString replyExcerpt(const QByteArray &utf8);
