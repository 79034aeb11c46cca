/*
 * Checks the bytes and texts of the TCP protocol without a socket: masking, the request's JSON,
 * and the parsing of a reply into a TcpResult. A request is XORed with one byte taken from its
 * length, so the same function masks and unmasks it. A reply is chained byte to byte and needs its
 * own unmasking, with maskTcpReply playing the server's side. Parsing reports bad UTF-8 as 6006
 * and anything but a JSON object as 6007, quoting a limited piece of the text.
 */
#include "api/tcp_codec.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Takes ints so that values above 0x7f can be listed without a narrowing error.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Since 37 is odd, any 256 bytes in a row are all different (11, 48, 85, ...), so a shifted or
// swapped byte shows up.
QByteArray pattern(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 37 + 11) & 0xff);
    return out;
}
} // namespace

TEST(TcpCodec, RequestMaskIsThePayloadSizeModulo256)
{
    // For example 300 - 256 = 44 and 515 - 512 = 3; multiples of 256 give a mask of 0.
    struct Case
    {
        qsizetype size;
        int mask;
    } cases[] = { { 1, 1 }, { 255, 255 }, { 256, 0 }, { 300, 44 }, { 512, 0 }, { 515, 3 } };
    for (const Case &c : cases) {
        const QByteArray plain = pattern(c.size);
        const QByteArray masked = maskTcpPayload(plain);
        ASSERT_EQ(masked.size(), c.size);
        for (qsizetype i = 0; i < c.size; ++i)
            ASSERT_EQ(char(plain[i] ^ char(c.mask)), masked[i]) << "size " << c.size << " byte " << i;
        // The length does not change, so the second pass XORs with the same byte and cancels the
        // first.
        EXPECT_EQ(maskTcpPayload(masked), plain) << "size " << c.size;
    }
    EXPECT_EQ(maskTcpPayload(pattern(256)), pattern(256)) << "a 256-byte payload travels unmasked";
}

TEST(TcpCodec, ReplyUnmaskingChainsThroughThePreviousPlainByte)
{
    const int a = 0x7b, b = 0x22, c = 0x41;
    const QByteArray plain = unmaskTcpPayload(bytesOf({ a, b, c }));
    // The first byte stays as it is. Then 0x22 ^ 3 ^ 0x7b = 0x5a, and the last byte becomes 0x41 ^
    // 3 ^ 0x5a = 0x18: the chain uses the unmasked byte before it, not the masked one.
    const int b2 = b ^ 3 ^ a;
    EXPECT_EQ(plain, bytesOf({ a, b2, c ^ 3 ^ b2 }));
    EXPECT_EQ(unmaskTcpPayload(bytesOf({ 0x55 })), bytesOf({ 0x55 }));
    EXPECT_TRUE(unmaskTcpPayload({}).isEmpty());
}

TEST(TcpCodec, ServerMaskingRoundTripsAtEverySizeClass)
{
    // Covers both sides of 256, where a length modulo 256 wraps, and the sizes around which
    // decodeTcpReply changes where it decodes.
    for (qsizetype size : { qsizetype(1), qsizetype(2), qsizetype(255), qsizetype(256), qsizetype(257),
             qsizetype(65536), qsizetype(65537), qsizetype(524288) }) {
        const QByteArray plain = pattern(size);
        EXPECT_EQ(unmaskTcpPayload(maskTcpReply(plain)), plain) << "size " << size;
    }
}

TEST(TcpCodec, RequestIsOneJsonObjectWithItsKeysInWireOrder)
{
    TcpRequest request { QStringLiteral("/api/v3/user/get"), QStringLiteral("127.0.0.1"),
        QJsonObject { { QStringLiteral("token"), QStringLiteral("t\"1") }, { QStringLiteral("n"), 2 } } };
    const QByteArray payload = encodeTcpRequestPayload(request, 1766300000123);
    // The outer keys are not in alphabetical order, so the envelope cannot come from a
    // QJsonObject, which would put "data" first. Inside "data" the keys are sorted as usual.
    EXPECT_EQ(payload,
        QByteArray(R"({"path":"/api/v3/user/get","domain":"127.0.0.1",)"
                   R"("data":{"n":2,"token":"t\"1"},"timestamp":1766300000123})"));
    const QByteArray wire = encodeTcpRequest(request);
    const QByteArray plain = maskTcpPayload(wire);
    const QJsonObject o = QJsonDocument::fromJson(plain).object();
    EXPECT_EQ(o.value(QStringLiteral("path")).toString(), QStringLiteral("/api/v3/user/get"));
    // This overload takes no time argument, so a lower bound is all that can be checked.
    EXPECT_GT(o.value(QStringLiteral("timestamp")).toInteger(), 1700000000000);
    // What the server relies on to find the request's end.
    EXPECT_EQ((static_cast<unsigned char>(wire[0]) ^ '{'), wire.size() % 256);
}

TEST(TcpCodec, ParseAcceptsOnlyStrictUtf8JsonObjects)
{
    // 0xff occurs nowhere in UTF-8, 0xc3 needs a second byte, 0xc0 0xaf is "/" in two bytes, and
    // 0xed 0xa0 0x80 stands for U+D800. The truncated sequence is cut off as JSON too, yet gets
    // 6006: the encoding is judged first.
    struct Case
    {
        const char *name;
        QByteArray text;
        QString code; // empty: success
    } cases[] = {
        { "object", QByteArray(R"({"status":"ok","name":"Zürich"})"), {} },
        { "bad byte", QByteArray("{\"a\":\"\xff\"}"), QStringLiteral("6006") },
        { "truncated sequence", QByteArray("{\"a\":\"\xc3"), QStringLiteral("6006") },
        { "overlong slash", QByteArray("{\"a\":\"\xc0\xaf\"}"), QStringLiteral("6006") },
        { "encoded surrogate", QByteArray("{\"a\":\"\xed\xa0\x80\"}"), QStringLiteral("6006") },
        { "list", QByteArray("[1,2]"), QStringLiteral("6007") },
        { "scalar", QByteArray("42"), QStringLiteral("6007") },
        { "not json", QByteArray("hello"), QStringLiteral("6007") },
        { "cut object", QByteArray("{\"a\":"), QStringLiteral("6007") },
    };
    for (const Case &c : cases) {
        const TcpResult r = parseTcpReply(c.text);
        if (c.code.isEmpty()) {
            EXPECT_FALSE(r.isError()) << c.name;
            EXPECT_EQ(r.data.value(QStringLiteral("name")).toString(), QStringLiteral("Zürich")) << c.name;
            EXPECT_EQ(r.toMap().value(QStringLiteral("data")).toObject(), r.data);
            continue;
        }
        ASSERT_TRUE(r.isError()) << c.name;
        EXPECT_EQ(r.error.value(QStringLiteral("code")).toString(), c.code) << c.name;
        EXPECT_FALSE(r.error.value(QStringLiteral("type")).toString().isEmpty()) << c.name;
        if (c.code == QLatin1String("6007"))
            EXPECT_TRUE(r.error.value(QStringLiteral("message"))
                            .toString()
                            .startsWith(QString::fromUtf8(c.text) + " - "))
                << c.name;
    }
}

TEST(TcpCodec, ReplyThatIsNoObjectIsQuotedOnlyAsAShortExcerpt)
{
    // The limit counts UTF-16 units, and the ellipsis comes on top of it. In the four-byte case
    // "a" and 99 pairs make 199 units and a 100th pair would make 201, so the expected count of 99
    // must be adapted if the limit moves.
    const QString cut = QString(kTcpErrorExcerptLength, QLatin1Char('a'));
    struct Case
    {
        const char *name;
        QByteArray text;
        QString excerpt;
    } cases[] = {
        { "short text whole", QByteArray("hello"), QStringLiteral("hello") },
        { "exactly the limit", QByteArray(kTcpErrorExcerptLength, 'a'), cut },
        { "one past the limit", QByteArray(kTcpErrorExcerptLength + 1, 'a'), cut + QChar(0x2026) },
        { "many megabytes", QByteArray(3 * 1024 * 1024, 'a'), cut + QChar(0x2026) },
        { "four-byte characters are not split",
            QByteArray("a") + QString(QStringLiteral("\U0001F600")).repeated(300).toUtf8(),
            QStringLiteral("a") + QString(QStringLiteral("\U0001F600")).repeated(99) + QChar(0x2026) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TcpResult r = parseTcpReply(c.text);
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.error.value(QStringLiteral("code")).toString(), QStringLiteral("6007"));
        EXPECT_EQ(r.error.value(QStringLiteral("excerpt")).toString(), c.excerpt);
        const QString message = r.error.value(QStringLiteral("message")).toString();
        EXPECT_TRUE(message.startsWith(c.excerpt + QStringLiteral(" - "))) << message.left(300).toStdString();
        // The spare 100 covers the ellipsis, the separator and the parser's own words, so even the
        // 3 MiB reply yields a short message.
        EXPECT_LT(message.size(), kTcpErrorExcerptLength + 100);
    }
}
