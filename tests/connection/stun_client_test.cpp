/*
 * Exercises the STUN client from its pure parts up to whole queries. Tables of inputs cover server
 * parsing, the request bytes, response decoding and the retry timing, with randomness replaced by
 * a fixed draw. The remaining tests run queries on loopback against a real coturn daemon and a
 * scripted responder that records when requests arrive and which transaction they carry. The
 * server list lives in ConfigConsts, which outlasts a single test, so whoever sets it must reset
 * it.
 */
#include "api/config_consts.h"
#include "connection/stun_client.h"
#include "platform/builtin_config.h"
#include "platform/traced_exception.h"
#include "tests/fake_service/stun_responder.h"
#include "tests/support/absent_proxy.h"
#include "tests/support/loopback_daemons.h"
#include "tests/support/task_wait.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A transaction ID is 12 bytes long; this one also forms part of the mask for IPv6 addresses
// below.
const QByteArray kId = QByteArray::fromHex("0102030405060708090A0B0C");

// Pins a draw to the edge of its range: 0 gives the smallest, while 1000 is cut to bound - 1, so a
// bound of 150 gives 149. A bound of 0 is handled apart because bound - 1 would wrap around to the
// largest quint32.
StunRandom fixedRandom(quint32 value)
{
    return [value](quint32 bound) { return bound == 0 ? 0u : std::min(value, bound - 1); };
}

struct HostPortCase
{
    const char *value;
    const char *host;
    int port;
};

class ParseHostPort : public ::testing::TestWithParam<HostPortCase>
{
};

TEST_P(ParseHostPort, ReadsHostAndPort)
{
    const StunServer server = parseHostPort(QString::fromLatin1(GetParam().value));
    EXPECT_EQ(server.host.toStdString(), GetParam().host);
    EXPECT_EQ(server.port, GetParam().port);
}

// A port that is missing, not a number or out of range falls back to 3478 and the host is still
// used. The brackets separate an IPv6 address from its port and are not part of the host.
INSTANTIATE_TEST_SUITE_P(Cases, ParseHostPort,
    ::testing::Values(HostPortCase { "[2001:db8::1]:3479", "2001:db8::1", 3479 },
        HostPortCase { "192.0.2.7:abc", "192.0.2.7", 3478 }, HostPortCase { "stun.test", "stun.test", 3478 },
        HostPortCase { "stun.test:19302", "stun.test", 19302 },
        // Read as a 16-bit number this would become port 4464.
        HostPortCase { "stun.test:70000", "stun.test", 3478 },
        HostPortCase { "stun.test:-1", "stun.test", 3478 },
        HostPortCase { "stun.test:", "stun.test", 3478 }));

class StunServers : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends the test early, so a configured list cannot leak into the next
    // one.
    void TearDown() override { ConfigConsts::resetForTests(); }
};

TEST_F(StunServers, ConfiguredListIsParsed)
{
    ConfigConsts::set(
        QStringLiteral("stun_servers"), QStringLiteral(R"(["[2001:db8::1]:3479", "192.0.2.7:abc"])"));
    const QList<StunServer> servers = stunServers();
    ASSERT_EQ(servers.size(), 2);
    EXPECT_EQ(servers.at(0), (StunServer { QStringLiteral("2001:db8::1"), 3479 }));
    EXPECT_EQ(servers.at(1), (StunServer { QStringLiteral("192.0.2.7"), 3478 }));
}

TEST_F(StunServers, BadOrEmptyConfigGivesTheBuiltInFive)
{
    // Covers an empty list, broken JSON, an object instead of a list, an empty text and a list
    // whose entry is no text. Each must fall back to the built-in servers instead of leaving the
    // client with none.
    for (const char *configured : { "[]", "not json", "{\"a\": 1}", "", "[{\"host\": 1}]" }) {
        SCOPED_TRACE(configured);
        ConfigConsts::set(QStringLiteral("stun_servers"), QString::fromLatin1(configured));
        const QList<StunServer> servers = stunServers();
        EXPECT_EQ(servers, builtinStunServers());
        ASSERT_EQ(servers.size(), 5);
        // The built-in servers must be loopback names here, so a fallback during the tests never
        // reaches an outside host.
        for (const StunServer &s : servers)
            EXPECT_TRUE(s.host == QLatin1String("127.0.0.1") || s.host == QLatin1String("localhost"));
    }
}

TEST(StunMessages, BindingRequestIsTwentyBytes)
{
    // Type 0001, length 0000 as no attributes follow, the fixed cookie 2112a442, then the ID: 8 +
    // 12 = 20 bytes.
    EXPECT_EQ(buildStunBindingRequest(kId).toHex(), QByteArray("000100002112a442") + kId.toHex());
}

struct ResponseCase
{
    const char *name;
    QByteArray datagram;
    const char *address; // "" for none
};

std::vector<ResponseCase> responseCases()
{
    // Family 1, port 0 and the address XORed with the cookie: C0000201 ^ 2112A442 = E112A643,
    // which decodes to 192.0.2.1.
    const QByteArray v4Value = QByteArray::fromHex("0001"
                                                   "0000"
                                                   "E112A643");
    const QByteArray xor4 = QByteArray::fromHex("00200008") + v4Value;
    const QByteArray mappedOnly = QByteArray::fromHex("00010008"
                                                      "0001"
                                                      "0000"
                                                      "C0000201");
    // The length field says 3 and leaves out the padding byte. A parser that moved on by 3 instead
    // of 4 would misread the attribute that follows.
    const QByteArray padded = QByteArray::fromHex("80220003"
                                                  "414243"
                                                  "00"); // SOFTWARE, padded to 4
    QByteArray v6Value = QByteArray::fromHex("0002"
                                             "0000");
    // IPv6 addresses are masked with the cookie followed by the transaction ID, 4 + 12 = 16 bytes,
    // so decoding needs the right ID as well.
    const QByteArray mask = QByteArray::fromHex("2112A442") + kId;
    const QByteArray v6 = QByteArray::fromHex("20010db8000000000000000000000007");
    for (int i = 0; i < 16; ++i)
        v6Value += char(v6.at(i) ^ mask.at(i));
    // Length 0x14 is 20: 4 bytes for family and port, then the 16 address bytes.
    const QByteArray xor6 = QByteArray::fromHex("00200014") + v6Value;
    const QByteArray unknownFamily = QByteArray::fromHex("00200008"
                                                         "0003"
                                                         "0000"
                                                         "E112A643");
    // An unknown family is passed over and the next attribute still counts, but a length that does
    // not fit rejects the datagram. In "lengthPastEnd" the attributes take 12 bytes and only 10
    // are left; in "attributePastMessage" the attribute claims 12 value bytes where 8 follow.
    // "mappedAddressOnly" holds a readable plain address, which must not be used.
    return {
        { "family1", StunResponder::response(0x0101, kId, xor4), "192.0.2.1" },
        { "family2", StunResponder::response(0x0101, kId, xor6), "2001:db8::7" },
        { "afterPaddedAttribute", StunResponder::response(0x0101, kId, padded + xor4), "192.0.2.1" },
        { "unknownFamilySkipped", StunResponder::response(0x0101, kId, unknownFamily + xor4), "192.0.2.1" },
        { "errorResponse", StunResponder::response(0x0111, kId, xor4), "" },
        { "otherTransaction", StunResponder::response(0x0101, QByteArray(12, 'x'), xor4), "" },
        { "mappedAddressOnly", StunResponder::response(0x0101, kId, mappedOnly), "" },
        { "short", QByteArray::fromHex("0101000c2112a442"), "" },
        { "lengthPastEnd", StunResponder::response(0x0101, kId, xor4).chopped(2), "" },
        { "attributePastMessage",
            StunResponder::response(0x0101, kId, QByteArray::fromHex("0020000c") + v4Value), "" },
        { "wrongCookie", QByteArray::fromHex("010100002112a443") + kId, "" },
    };
}

class ParseStunResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(ParseStunResponse, ReadsOnlyXorMappedAddressOfTheTransaction)
{
    const std::optional<QHostAddress> address = parseStunResponse(GetParam().datagram, kId);
    if (QByteArray(GetParam().address).isEmpty())
        EXPECT_FALSE(address) << address->toString().toStdString();
    else
        EXPECT_EQ(address.value_or(QHostAddress()), QHostAddress(QString::fromLatin1(GetParam().address)));
}

// GoogleTest accepts only letters, digits and underscores in these names, hence the case names
// without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ParseStunResponse, ::testing::ValuesIn(responseCases()),
    [](const ::testing::TestParamInfo<ResponseCase> &info) { return std::string(info.param.name); });

TEST(StunTiming, AttemptTimeoutAndBackoffStayInTheirBounds)
{
    // The first wait is 700 ms plus a random 0 to 149 ms. The base doubles with each attempt, so
    // the second reaches 1400 + 149 = 1549 ms.
    EXPECT_EQ(stunAttemptTimeout(0, fixedRandom(0)), 700ms);
    EXPECT_EQ(stunAttemptTimeout(0, fixedRandom(1000)), 849ms);
    EXPECT_EQ(stunAttemptTimeout(1, fixedRandom(1000)), 1549ms);
    // Doubling alone would give 700 * 16 = 11200 ms; the wait is capped at 5000 ms.
    EXPECT_EQ(stunAttemptTimeout(4, fixedRandom(0)), 5000ms);
    // The back-off starts at 200 ms plus 0 to 199 ms, and its base doubles too.
    EXPECT_EQ(stunBackoff(0, fixedRandom(0)), 200ms);
    EXPECT_EQ(stunBackoff(0, fixedRandom(1000)), 399ms);
    EXPECT_EQ(stunBackoff(1, fixedRandom(0)), 400ms);
}

// --- against real peers on loopback ---

TEST(StunAgainstCoturn, MapsTheLoopbackAddress)
{
    const std::unique_ptr<LoopbackDaemon> coturn = LoopbackDaemon::startStunServer();
    ASSERT_TRUE(coturn) << LoopbackDaemon::lastError().toStdString();
    StunClient client(QStringLiteral("127.0.0.1"), coturn->port());
    const QHostAddress mapped = waitOrThrow(client.query(), 10s);
    EXPECT_EQ(mapped, QHostAddress(QHostAddress::LocalHost)) << coturn->log().toStdString();

    // The same daemon is now reached through the configured list and by name. The result reports
    // the host as configured, without its port.
    ConfigConsts::set(
        QStringLiteral("stun_servers"), QStringLiteral("[\"localhost:%1\"]").arg(coturn->port()));
    const auto [ip, server] = waitOrThrow(stunPublicIp(), 10s);
    // No fixture cleans up after this test; a list left behind would point later tests at a daemon
    // that is gone.
    ConfigConsts::resetForTests();
    EXPECT_EQ(ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(server, QStringLiteral("localhost"));
}

class IgnoredReplies : public ::testing::TestWithParam<StunResponder::Mode>
{
};

// A reply that cannot be used counts as no reply: the client keeps waiting, tries once more and
// ends with the same "Timeout" as for a silent server.
TEST_P(IgnoredReplies, EndByTimeoutAfterTwoRequests)
{
    StunResponder responder(GetParam());
    StunClient client(QStringLiteral("127.0.0.1"), responder.port());
    // Shortens the 700 ms base so that both attempts run out quickly.
    client.baseTimeout = 60ms;
    try {
        waitOrThrow(client.query(), 10s);
        ADD_FAILURE() << "an ignored reply gave an address";
    } catch (const TracedException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Timeout"));
    }
    // Must hold before the two IDs are read by index below.
    ASSERT_EQ(responder.arrivals().size(), 2);
    // A fresh transaction per attempt.
    EXPECT_NE(responder.transactionIds().at(0), responder.transactionIds().at(1));
}

INSTANTIATE_TEST_SUITE_P(Modes, IgnoredReplies,
    ::testing::Values(
        StunResponder::Mode::ErrorResponse, StunResponder::Mode::WrongId, StunResponder::Mode::MappedOnly));

TEST(StunAgainstResponder, ReadsAnIpv6Value)
{
    // The request travels over IPv4 while the reply names an IPv6 address; the family comes from
    // the attribute, not from the socket.
    StunResponder responder(StunResponder::Mode::Ipv6);
    const QString mapped = waitOrThrow(stunQuery(QStringLiteral("127.0.0.1"), responder.port()), 10s);
    EXPECT_EQ(mapped, QStringLiteral("2001:db8::7"));
}

TEST(StunAgainstResponder, AsksTheServerDirectlyWhateverProxyTheApplicationSets)
{
    StunResponder responder(StunResponder::Mode::Success);
    // Has to stay in scope until the query is done. The single arrival checked below shows that
    // the first request got through without a retry.
    const AbsentApplicationProxy proxy;
    const QString mapped = waitOrThrow(stunQuery(QStringLiteral("127.0.0.1"), responder.port()), 10s);
    EXPECT_EQ(mapped, QStringLiteral("192.0.2.1"));
    EXPECT_EQ(responder.arrivals().size(), 1);
}

TEST(StunAgainstResponder, SilentServerGetsTwoSpacedRequestsThenTheNextIsTried)
{
    StunResponder silent(StunResponder::Mode::Silence);
    StunResponder answering(StunResponder::Mode::Success);
    // The silent server comes first. The two entries use different host names, so the returned one
    // tells which of them answered.
    ConfigConsts::set(QStringLiteral("stun_servers"),
        QStringLiteral("[\"127.0.0.1:%1\", \"localhost:%2\"]").arg(silent.port()).arg(answering.port()));
    const auto [ip, server] = waitOrThrow(stunPublicIp(), 20s);
    ConfigConsts::resetForTests();
    EXPECT_EQ(ip, QStringLiteral("192.0.2.1"));
    EXPECT_EQ(server, QStringLiteral("localhost"));
    ASSERT_EQ(silent.arrivals().size(), 2);
    // First attempt 700–849 ms, then a back-off of 200–399 ms.
    const qint64 gap = silent.arrivals().at(1) - silent.arrivals().at(0);
    // The shortest possible gap is 700 + 200 = 900 ms; the longest is 849 + 399 = 1248 ms before
    // any scheduling delay.
    EXPECT_GE(gap, 900);
    // Scheduling on a busy machine adds a little.
    EXPECT_LE(gap, 849 + 399 + 120);
    // The first usable answer ends the search, so no second request is sent.
    EXPECT_EQ(answering.arrivals().size(), 1);
}

} // namespace
