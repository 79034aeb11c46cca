/*
 * Runs whole exchanges over loopback sockets against a FakeHost and checks the data or the error
 * code that comes back. A typical test sets handlers or faults on the host first, then calls run,
 * which waits for the exchange and returns an object with "data" on success or "error" on failure.
 * Large replies also pass through the DecodeSlots instance shared by the process, so a test that
 * takes slots has to give them back. The last test checks KORVException on its own, without a
 * host.
 */
#include "api/decode_slots.h"
#include "api/request_signer.h"
#include "tests/api/tcp_test_support.h"
#include "tests/fake_service/fake_host.h"

#include <QTcpSocket>

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// The path is appended as plain text, so it must start with a slash and may carry a query.
QUrl urlOf(const FakeHost &host, const QString &path)
{
    return QUrl(host.tcpBase() + path);
}

// QCoro::waitFor runs an event loop until the coroutine ends, which lets the tests read as
// straight code. A KORVException has already been turned into an "error" entry by
// tcpExchangeOutcome.
QJsonObject run(const QUrl &uri, std::chrono::milliseconds timeout = 5s, const QJsonObject &data = {})
{
    return QCoro::waitFor(tcpExchangeOutcome(uri, timeout, data));
}

// Gives an empty string when the exchange succeeded, because the missing values read as defaults.
QString codeOf(const QJsonObject &outcome)
{
    return outcome.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
}

// Signing first puts the timestamp into this copy of the parameters. The signature goes in
// afterwards, since it must not be part of the text it covers.
QJsonObject signedParams(QJsonObject params)
{
    const QString sign = signRequest(params);
    params.insert(QStringLiteral("sign"), sign);
    return params;
}
} // namespace

TEST(TcpTransport, SignedRequestReachesTheHandlerAndItsObjectComesBackAsData)
{
    FakeHost host;
    host.handle(QStringLiteral("/api/v3/user/get"), [](const FakeRequest &r) {
        return FakeReply::ok({ { QStringLiteral("echo"), r.params.value(QStringLiteral("token")) } });
    });
    const QJsonObject reply = run(urlOf(host, QStringLiteral("/api/v3/user/get")), 5s,
        signedParams({ { QStringLiteral("token"), QStringLiteral("tok-1") } }));
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.value(QStringLiteral("status")).toString(), QStringLiteral("ok"))
        << QJsonDocument(reply).toJson().constData();
    EXPECT_EQ(data.value(QStringLiteral("echo")).toString(), QStringLiteral("tok-1"));

    ASSERT_EQ(host.requests().size(), 1);
    const FakeRequest seen = host.requests().first();
    EXPECT_EQ(seen.transport, QStringLiteral("tcp"));
    EXPECT_EQ(seen.path, QStringLiteral("/api/v3/user/get"));
    // The domain is the host part of the URL, without scheme or port.
    EXPECT_EQ(seen.domain, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(seen.signPresent);
    EXPECT_TRUE(seen.signValid);
    EXPECT_GT(seen.timestamp, 0);
}

TEST(TcpTransport, AReplyWrittenWithItsDataEnvelopeReadsAsOverHttp)
{
    // Endpoints written as {"data": ...} or {"error": ...} for HTTP.
    const QJsonObject payload { { QStringLiteral("status"), QStringLiteral("ok") },
        { QStringLiteral("user"), QJsonObject { { QStringLiteral("uid"), QStringLiteral("10002") } } } };
    const QJsonObject refusal { { QStringLiteral("code"), 4001 },
        { QStringLiteral("reason"), QStringLiteral("invalid token") } };
    // What the handler writes, and what the caller must then find under "data".
    struct Case
    {
        const char *name;
        QJsonObject written;
        QJsonObject data;
    };
    // A refusal is expected flattened: {"error": {code, reason}} arrives as data holding code,
    // reason and an added "status" of "fail", not as an exception.
    QJsonObject failed = refusal;
    failed.insert(QStringLiteral("status"), QStringLiteral("fail"));
    const Case cases[] = {
        { "a data envelope", QJsonObject { { QStringLiteral("data"), payload } }, payload },
        { "no envelope", payload, payload },
        { "an error envelope", QJsonObject { { QStringLiteral("error"), refusal } }, failed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.handle(QStringLiteral("/api/v3/user/signin"),
            [&c](const FakeRequest &) { return FakeReply::json(c.written); });
        const QJsonObject reply = run(urlOf(host, QStringLiteral("/api/v3/user/signin")), 5s,
            signedParams({ { QStringLiteral("name"), QStringLiteral("alice") } }));
        EXPECT_EQ(reply.value(QStringLiteral("data")).toObject(), c.data)
            << QJsonDocument(reply).toJson().constData();
    }
}

TEST(TcpTransport, WrongSignatureIsRefusedInsideTheReplyObject)
{
    FakeHost host;
    QJsonObject params = signedParams({ { QStringLiteral("token"), QStringLiteral("tok-1") } });
    // The signature and timestamp stay those of "tok-1", so the digest no longer fits the
    // parameters. The refusal is an ordinary reply with a "data" object; nothing is thrown.
    params.insert(QStringLiteral("token"), QStringLiteral("changed after signing"));
    const QJsonObject reply = run(urlOf(host, QStringLiteral("/api/v3/ping")), 5s, params);
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.value(QStringLiteral("status")).toString(), QStringLiteral("fail"));
    EXPECT_EQ(data.value(QStringLiteral("reason")).toString(), QStringLiteral("invalid sign"));
    EXPECT_FALSE(host.requests().value(0).signValid);
}

TEST(TcpTransport, LegacyPathTravelsWithoutItsQuery)
{
    FakeHost host;
    host.handle(QStringLiteral("/light/dispatch/v2"), [](const FakeRequest &) { return FakeReply::ok(); });
    const QJsonObject reply = run(urlOf(host, QStringLiteral("/light/dispatch/v2?cmd=status")));
    // "data" is present only when the exchange did not throw.
    EXPECT_TRUE(reply.contains(QStringLiteral("data")));
    ASSERT_EQ(host.requests().size(), 1);
    EXPECT_EQ(host.requests().first().path, QStringLiteral("/light/dispatch/v2"));
}

TEST(TcpTransport, EveryFailureOverRealSocketsHasItsCode)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeHost &)> script;
        // Decides which failure wins. The hanging and delayed cases get 150 ms so that the
        // time-out fires first, while the oversized reply gets 20 s so that the size limit ends
        // the exchange and not the clock.
        std::chrono::milliseconds timeout;
        QString code;
        QString message; // empty: not checked
        // Empty means not checked, as for the message.
        QString type;
    } cases[] = {
        { "refused connect", [](FakeHost &h) { h.stop(); }, 2s, "6001", {}, "ConnectionRefusedError" },
        { "reply too large",
            [](FakeHost &h) { h.addFault(FakeFault::garbage(QByteArray(kTcpMaxReplySize + 1, 'g'))); }, 20s,
            "6003", {}, "ReplyTooLarge" },
        { "no reply in time", [](FakeHost &h) { h.addFault(FakeFault::hang()); }, 150ms, "6004",
            "Connection timeout", "TimeoutException" },
        { "reply after the time-out", [](FakeHost &h) { h.addFault(FakeFault::delay(600)); }, 150ms, "6004",
            "Connection timeout", "TimeoutException" },
        { "closed without a byte", [](FakeHost &h) { h.addFault(FakeFault::closeEarly()); }, 2s, "6005",
            "Empty response", "EmptyResponse" },
        { "not UTF-8", [](FakeHost &h) { h.addFault(FakeFault::raw("{\"a\":\"\xfe\xff\"}")); }, 2s, "6006",
            {}, {} },
        { "a JSON list", [](FakeHost &h) { h.addFault(FakeFault::raw("[1,2,3]")); }, 2s, "6007", {}, {} },
        { "reset before any byte", [](FakeHost &h) { h.addFault(FakeFault::reset()); }, 2s, "6003",
            "Connection reset by peer", "ConnectionResetError" },
        { "reset in the middle of a reply",
            [](FakeHost &h) {
                // Only 1500 of the 4000 bytes go out before the reset. The next case sends a whole
                // reply of 300 bytes and still expects 6003: a reply counts only if the connection
                // ends without a reset.
                h.addFault(FakeFault::reset(maskTcpReply(tcpObjectOfSize(4000)).left(1500), 100));
            },
            2s, "6003", "Connection reset by peer", "ConnectionResetError" },
        { "reset right after a whole reply",
            [](FakeHost &h) { h.addFault(FakeFault::reset(maskTcpReply(tcpObjectOfSize(300)), 100)); }, 2s,
            "6003", "Connection reset by peer", "ConnectionResetError" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        // Taken before the script runs, because the first script stops the host and the exchange
        // must still aim at the port it had.
        const QUrl uri = urlOf(host, QStringLiteral("/api/v3/ping"));
        c.script(host);
        const QJsonObject outcome = run(uri, c.timeout);
        const QJsonObject error = outcome.value(QStringLiteral("error")).toObject();
        // The outcome may hold a large reply if a case goes wrong, so the failure output is cut.
        EXPECT_EQ(error.value(QStringLiteral("code")).toString(), c.code)
            << QJsonDocument(outcome).toJson().left(400).constData();
        if (!c.message.isEmpty())
            EXPECT_EQ(error.value(QStringLiteral("message")).toString(), c.message);
        if (!c.type.isEmpty())
            EXPECT_EQ(error.value(QStringLiteral("type")).toString(), c.type);
        // Holds for every case, including those whose message is not compared above.
        EXPECT_EQ(outcome.value(QStringLiteral("text")).toString(),
            QStringLiteral("KORVException: ") + error.value(QStringLiteral("message")).toString());
    }
}

TEST(TcpTransport, HostNameIsLookedUpAndEveryAddressTried)
{
    // "localhost" may name ::1 first, where nothing listens: the next address answers.
    FakeHost host;
    host.handle(QStringLiteral("/api/v3/ping"), [](const FakeRequest &) { return FakeReply::ok(); });
    const QJsonObject reply
        = run(QUrl(QStringLiteral("tcp://localhost:%1/api/v3/ping").arg(host.tcpPort())), 5s);
    EXPECT_EQ(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toString(),
        QStringLiteral("ok"))
        << QJsonDocument(reply).toJson().constData();
}

TEST(TcpTransport, HostUrlWithoutPortFailsToConnect)
{
    // A missing port is not filled in with a default; it gives the same code as a refused connect.
    EXPECT_EQ(codeOf(run(QUrl(QStringLiteral("tcp://127.0.0.1/api/v3/ping")), 2s)), QStringLiteral("6001"));
}

TEST(TcpTransport, LargeReplyWaitingTooLongForADecodeSlotFailsWith6008)
{
    FakeHost host;
    // Above 512 KiB, so the reply has to wait for a slot. A smaller one would be decoded inline
    // with both slots busy, and the exchange would succeed.
    host.addFault(FakeFault::huge(600000));
    DecodeSlots &decodeSlots = DecodeSlots::instance();
    ASSERT_TRUE(decodeSlots.tryAcquire());
    ASSERT_TRUE(decodeSlots.tryAcquire());
    // Long enough for the large reply to arrive on a loaded machine: the
    // slot wait, not the transfer, must be what runs out.
    const QJsonObject outcome = run(urlOf(host, QStringLiteral("/api/v3/ping")), 1500ms);
    decodeSlots.release();
    decodeSlots.release();
    const QJsonObject error = outcome.value(QStringLiteral("error")).toObject();
    EXPECT_EQ(error.value(QStringLiteral("code")).toString(), QStringLiteral("6008"));
    EXPECT_EQ(error.value(QStringLiteral("message")).toString(), QStringLiteral("Decrypt queue timeout"));
    // Had the timed-out exchange stayed in the queue, one of the releases would have handed it a
    // slot, and the count in use would not be back at 0.
    EXPECT_EQ(decodeSlots.waiting(), 0);
    EXPECT_EQ(decodeSlots.inUse(), 0);
}

TEST(TcpTransport, OverlappingExchangesToSeveralHostsEachGetTheirOwnReply)
{
    FakeHost first;
    FakeHost second;
    for (FakeHost *h : { &first, &second })
        h->handle(QStringLiteral("/api/v3/echo"), [h](const FakeRequest &r) {
            // The number ties a reply to its request and the port ties it to its host, so a mix-up
            // of either kind is noticed.
            return FakeReply::ok({ { QStringLiteral("n"), r.params.value(QStringLiteral("n")) },
                { QStringLiteral("port"), int(h->tcpPort()) } });
        });
    // One of them sends a reply big enough for a worker decode.
    second.addFault(FakeFault::huge(1 << 20).count(1));
    // The counter runs on for the whole process, so only the difference means anything.
    const int workerDecodesBefore = tcpWorkerDecodeCount();

    constexpr int kCount = 12;
    // Shared with each coroutine, so the list outlives this function if an assertion returns early
    // while exchanges are still running.
    auto outcomes = std::make_shared<QList<QJsonObject>>();
    for (int i = 0; i < kCount; ++i) {
        FakeHost &h = i % 2 ? second : first;
        // The lambda captures nothing and takes all it needs as parameters. It is a temporary that
        // is gone after this statement, while the coroutine frame keeps its own copies of the
        // parameters across the co_await. QCoro tasks start at once and run on when the returned
        // task is dropped, so all twelve overlap.
        [](QUrl uri, int n, std::shared_ptr<QList<QJsonObject>> out) -> QCoro::Task<> {
            const QJsonObject params { { QStringLiteral("n"), n } };
            QJsonObject o = co_await tcpExchangeOutcome(uri, 5s, params);
            // Replies may finish in any order, so each outcome carries the number it was sent
            // with.
            o.insert(QStringLiteral("sent"), n);
            out->append(o);
        }(urlOf(h, QStringLiteral("/api/v3/echo")), i, outcomes);
    }
    ASSERT_TRUE(spinUntil([&] { return outcomes->size() == kCount; }));

    int bigReplies = 0;
    for (const QJsonObject &o : *outcomes) {
        const QJsonObject data = o.value(QStringLiteral("data")).toObject();
        ASSERT_EQ(data.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        // The big reply has a "pad" and no echoed number or port, so there is nothing more to
        // compare. Which of the odd-numbered exchanges receives it depends on the order of
        // arrival.
        if (data.contains(QStringLiteral("pad"))) {
            ++bigReplies;
            continue;
        }
        const int n = o.value(QStringLiteral("sent")).toInt();
        EXPECT_EQ(data.value(QStringLiteral("n")).toInt(), n);
        // Undoes the choice made when sending: odd numbers went to the second host, even ones to
        // the first.
        EXPECT_EQ(data.value(QStringLiteral("port")).toInt(), int((n % 2 ? second : first).tcpPort()));
    }
    EXPECT_EQ(bigReplies, 1);
    // The other eleven replies are small enough to be decoded inline.
    EXPECT_EQ(tcpWorkerDecodeCount(), workerDecodesBefore + 1);
    EXPECT_EQ(first.requests().size() + second.requests().size(), kCount);
    EXPECT_EQ(DecodeSlots::instance().inUse(), 0);
}

namespace {
// A loopback port whose accept queue is full, so a further connect stays pending.
struct StalledPort
{
    int fd = -1;
    quint16 port = 0;
    // Owned here and deleted by the destructor; they must stay alive, as their connects are what
    // keeps the queue full.
    QList<QTcpSocket *> fillers;

    StalledPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The port in the zeroed address is 0, so the system picks a free one and getsockname
        // reads it back. If bind or listen fails, port stays 0 and the test stops on that.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 0) != 0)
            return;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Nothing calls accept, so with a backlog of 0 a few connects are enough to fill the
        // queue.
        for (int i = 0; i < 3; ++i) {
            auto *filler = new QTcpSocket;
            filler->connectToHost(QHostAddress::LocalHost, port);
            fillers.append(filler);
        }
        // The condition is never true: this is a plain wait of 200 ms in which the connects
        // started above can take their places.
        spinUntil([] { return false; }, 200);
    }
    ~StalledPort()
    {
        qDeleteAll(fillers);
        ::close(fd);
    }
};
} // namespace

TEST(TcpTransport, TimeOutWhileTheConnectIsPendingIs6004)
{
    StalledPort stalled;
    // Checked here because a fatal assertion cannot be used in a constructor.
    ASSERT_NE(stalled.port, 0);
    // A control for the real exchange: if this connect is still pending at the end, the 6004 came
    // from the connect phase and not from waiting for a reply.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, stalled.port);
    const QUrl uri(QStringLiteral("tcp://127.0.0.1:%1/api/v3/ping").arg(stalled.port));
    QElapsedTimer clock;
    clock.start();
    const QJsonObject outcome = run(uri, 300ms);
    EXPECT_EQ(codeOf(outcome), QStringLiteral("6004")) << QJsonDocument(outcome).toJson().constData();
    // Far above the 300 ms asked for, to allow for a busy machine, yet low enough to notice an
    // exchange that waits for the system to give up the connect.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(probe.state(), QAbstractSocket::ConnectingState) << "the port must really stall connects";
}

TEST(TcpTransport, KORVExceptionTakesMessageCodeAndTypeFromItsMap)
{
    // A numeric code reads back as text, 6001 as "6001". Without a message one is made up around
    // the code in brackets, and without a code "N/A" takes its place there while code() stays
    // empty.
    struct Case
    {
        const char *name;
        QJsonObject map;
        QString code;
        // Only a part, because the made-up message has other words around the code.
        QString messagePart;
    } cases[] = {
        { "full map",
            { { "message", "Connection timeout" }, { "code", "6004" }, { "type", "TimeoutException" } },
            "6004", "Connection timeout" },
        { "numeric code, no message", { { "code", 6001 } }, "6001", "(6001)" },
        { "nothing", {}, "", "(N/A)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KORVException e(c.map);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_TRUE(e.message().contains(c.messagePart)) << e.message().toStdString();
        EXPECT_EQ(e.text(), "KORVException: " + e.message());
        // The map comes back as it was given: a numeric code stays a number and no defaults are
        // added.
        EXPECT_EQ(e.errorMap(), c.map);
    }
}
