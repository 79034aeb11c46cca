/*
 * Checks signRequest in both its forms: given a JSON map it writes the timestamp into the map and
 * returns a digest, given a text it returns the query suffix to append. The fixture installs a
 * fixed key and substitution list around each test, and the tests pass a fixed time, so the
 * digests can be written down or recomputed. canonicalJson is held against hand-written text and
 * against Qt's compact JSON, since the map digest is taken over exactly that text followed by the
 * key.
 */
#include "api/request_signer.h"
#include "platform/builtin_config.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {
// Passed in place of the clock: a changing timestamp would change every digest below.
constexpr qint64 kT = 1700000000000;

class RequestSignerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // MapDigestCoversTheBodyBytesSent spells this key out again and the fixed digests depend
        // on it, so a change here must be carried to all of them.
        BuiltinConfig::setOverride(
            QStringLiteral("api_sign_key"), QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
        // a -> b -> c runs as a chain: later steps act on earlier output.
        BuiltinConfig::setOverride(QStringLiteral("api_sign_substitutions"),
            QJsonArray { QStringLiteral("ab"), QStringLiteral("bc"), QStringLiteral("/|") });
    }
    void TearDown() override { BuiltinConfig::resetOverrides(); }
};

// Expected digests are MD5 of the hand-written canonical text + the key.
struct MapVector
{
    const char *name;
    QJsonObject map;
    // The text after signing, so it already holds the timestamp.
    const char *canonical;
    const char *digest;
};

TEST_F(RequestSignerTest, MapFormSortsKeysAndDigestsWithTheConstant)
{
    // The first two cases share a digest because the old timestamp of 5 is overwritten before
    // anything is digested. The nested case shows that keys are sorted at each level and that
    // non-ASCII text stays unescaped.
    const MapVector vectors[] = {
        { "plain", QJsonObject { { "b", "2" }, { "a", 1 } }, R"({"a":1,"b":"2","timestamp":1700000000000})",
            "0d66b6089182dc2cee64133ef3ea263d" },
        { "stale timestamp replaced", QJsonObject { { "a", 1 }, { "b", "2" }, { "timestamp", 5 } },
            R"({"a":1,"b":"2","timestamp":1700000000000})", "0d66b6089182dc2cee64133ef3ea263d" },
        { "nested, escapes, non-ASCII",
            QJsonObject { { "lang", "zh_hans" },
                { "n",
                    QJsonObject { { "y", QJsonArray { 1, true, QJsonValue() } },
                        { "x", QString::fromUtf8("中\"q\n\x01") } } } },
            "{\"lang\":\"zh_hans\",\"n\":{\"x\":\"中\\\"q\\n\\u0001\",\"y\":[1,true,null]},\"timestamp\":"
            "1700000000000}",
            "191dc9770b4d1d4608b496b8bde02d21" },
        { "fraction", QJsonObject { { "n", 1.5 } }, R"({"n":1.5,"timestamp":1700000000000})",
            "f7ffb4ef462f6834a60f2c85f0438f95" },
    };
    for (const MapVector &v : vectors) {
        SCOPED_TRACE(v.name);
        // Signing writes into the map it is given, so each case works on a copy.
        QJsonObject map = v.map;
        const QString sign = signRequest(map, kT);
        EXPECT_EQ(map.value("timestamp").toInteger(), kT);
        EXPECT_EQ(canonicalJson(map), QString::fromUtf8(v.canonical));
        EXPECT_EQ(sign, QLatin1String(v.digest));
    }
}

TEST_F(RequestSignerTest, TextFormAppendsTimestampAndDigestOfSubstitutedText)
{
    struct Case
    {
        const char *value;
        const char *suffix;
    };
    // The path "/api/v3/ping" turns into "/bpi/v3/ping", then "/cpi/v3/ping", then "|cpi|v3|ping".
    // The suffix opens with "&" when the value already has a query and with "?" when it has none.
    const Case cases[] = {
        // "/cpi|..." after a->b->c and /->|; digests computed by hand from those texts.
        { "/api/v3/x?a=1", "&timestamp=1700000000000&sign=52634174d732065f280360362d892978" },
        { "/api/v3/ping", "?timestamp=1700000000000&sign=49e97c732675e2edb71fc917f180e5c5" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(signRequest(QString::fromLatin1(c.value), kT), QLatin1String(c.suffix));
    }
}

TEST_F(RequestSignerTest, SameEntriesInAnyOrderSignAlike)
{
    QJsonObject one { { "z", 1 }, { "a", "x" }, { "m", QJsonObject { { "k", 2 } } } };
    QJsonObject two;
    two.insert("m", QJsonObject { { "k", 2 } });
    two.insert("a", "x");
    two.insert("z", 1);
    EXPECT_EQ(signRequest(one, kT), signRequest(two, kT));
    // The copy already carries the timestamp from signing, and signing sets the same one again, so
    // the value of "z" is the sole difference.
    QJsonObject other = two;
    other.insert("z", 2);
    EXPECT_NE(signRequest(other, kT), signRequest(one, kT));
}
} // namespace

namespace {
// The digest covers the body as it goes out: Qt's compact JSON of the map,
// whose keys are already sorted, plus the constant.
TEST_F(RequestSignerTest, MapDigestCoversTheBodyBytesSent)
{
    // Half a surrogate pair has no valid UTF-8 form, so the signer must replace it just as Qt does
    // when it writes the body.
    const QString lone = QString(QChar(0xD800));
    const QString trailing = QString(QChar(0xDC00));
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case
    {
        const char *name;
        QJsonObject map;
    };
    // The integers check that nothing passes through a double: 9007199254740993 is 2^53 + 1 and
    // would lose its last digit. 123456789012345678901 does not fit in a qint64, so there Qt's own
    // output for a double has to be matched.
    const Case cases[] = {
        { "lone high surrogate", QJsonObject { { "v", "a" + lone + "b" } } },
        { "lone low surrogate at the end", QJsonObject { { "v", "a" + trailing } } },
        { "high surrogate before a plain character", QJsonObject { { "v", lone + "x" + lone } } },
        { "surrogate pair stays one character", QJsonObject { { "v", pair } } },
        { "lone surrogate in a key and a nested list",
            QJsonObject { { lone, QJsonArray { trailing, 1 } }, { "k", QJsonObject { { "n", lone } } } } },
        { "control characters and DEL", QJsonObject { { "v", QString::fromLatin1("\x01\x1f\x7f/") } } },
        { "integers past 2^53 with every digit",
            QJsonObject { { "big", qint64(1) << 60 | 1 }, { "neg", -(qint64(1) << 60 | 1) },
                { "near", qint64(9007199254740993) }, { "max", std::numeric_limits<qint64>::max() } } },
        { "numbers that are no integers", QJsonObject { { "e", 1e300 }, { "f", 0.1 }, { "g", -2.5e-7 } } },
        { "a big integer read from JSON",
            QJsonDocument::fromJson(R"({"id":123456789012345678901,"n":-9223372036854775807})").object() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject map = c.map;
        const QString sign = signRequest(map, kT);
        // Serialised after signing, so that the timestamp is part of the body too.
        const QByteArray body = QJsonDocument(map).toJson(QJsonDocument::Compact);
        EXPECT_EQ(canonicalJson(map).toUtf8(), body);
        EXPECT_EQ(sign,
            QString::fromLatin1(QCryptographicHash::hash(
                body + "0123456789abcdef0123456789abcdef01234567", QCryptographicHash::Md5)
                                    .toHex()));
    }
}
} // namespace

namespace {
TEST_F(RequestSignerTest, EveryEntryIsDigestedWhateverItsKeysWidth)
{
    // Keys past the first plane beside escaped ones: a look-up by key misses
    // one of them in this Qt, so only the entries themselves are read.
    const QJsonObject parsed
        = QJsonDocument::fromJson("{\"\\uffff\":1,\"\xF0\x9F\x98\x80\":2,\"\\u00e9\":3}").object();
    ASSERT_EQ(parsed.size(), 3);
    // The order is by UTF-16 unit, not by code point: U+1F600 starts with the unit 0xD83D and so
    // comes before U+FFFF.
    EXPECT_EQ(canonicalJson(parsed), QString::fromUtf8("{\"\u00e9\":3,\"\xF0\x9F\x98\x80\":2,\"\uffff\":1}"));
}
} // namespace
