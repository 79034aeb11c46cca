// The HTTP transports against raw loopback servers: what reaches the socket,
// how often, and what a reply that lies or never ends turns into.
#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/http_exchange.h"
#include "core/app_values.h"
#include "platform/builtin_config.h"
#include "tests/api/raw_http_server.h"
#include "tests/fake_service/fake_host.h"
#include "tests/support/recorded_analytics.h"
#include "tests/support/test_certificate.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <cstring>
#include <link.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Has no empty line at its end, so callers can add headers before they close the head themselves.
const QByteArray kOkHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

// Takes the length from the body, so the reply is consistent: a 15-byte body gives
// "Content-Length: 15". With keepAlive the close header is left out, and the client may use the
// connection again.
QByteArray okReply(const QByteArray &body, bool keepAlive = false)
{
    return kOkHead + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        + (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + body;
}

// Gives each test an ApiService over freshly reset process-wide state: host lists, the first
// time-out, configuration and language. TearDown resets again, also dropping overrides and
// registered services that a test may have left for the next one.
class HttpTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetApiHostStateForTests();
        resetFirstTimeoutForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        AppValues::setCurrentLanguage("en");
        // Retries wait on this base delay, and a few milliseconds keep the test that counts them
        // short.
        api.setRetryBaseDelay(5ms);
    }
    void TearDown() override
    {
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        BuiltinConfig::resetOverrides();
        ServiceRegistry::instance().resetForTests();
    }
    // Requests to `server` go to an API host that stays in play.
    void useHost(const RawHttpServer &server)
    {
        // The server is both the only active host and the current one, so a request has no other
        // host to turn to. The flavour is recomputed last, once host and version are in place.
        activeHosts() = { server.base() };
        setCurrentHost(server.base());
        ConfigConsts::setApiVersion("3");
        recomputeApiFlavour();
    }
    QJsonObject post(const QString &path, std::chrono::milliseconds timeout = 5s)
    {
        ApiRequestOptions o;
        o.protocol = "post";
        o.params = QJsonObject { { "order", "o-1" } };
        o.timeout = timeout;
        // Runs an event loop until the coroutine ends, so sockets and timers on this thread keep
        // working during the wait.
        return QCoro::waitFor(api.request(path, o));
    }
    // A reply without an error gives an empty string, so comparing with an expected code also
    // fails for an unexpected success.
    static QString codeOf(const QJsonObject &reply)
    {
        return reply.value("error").toObject().value("error_code").toString();
    }
    // Cut to 400 bytes, because some replies here carry about a megabyte and would swamp a failure
    // message.
    static std::string dump(const QJsonObject &reply)
    {
        return QJsonDocument(reply).toJson(QJsonDocument::Compact).left(400).toStdString();
    }

    ApiService api;
};

TEST_F(HttpTransportTest, ReplyCutShortOfItsLengthIsAFailure)
{
    struct Case
    {
        const char *name;
        QByteArray reply;
        bool ok;
    };
    // The sizes are hexadecimal. In the second case 1a announces 26 bytes and all 26 arrive, so
    // only the closing zero chunk is absent. In the third, 40 announces 64 bytes and 14 arrive.
    // The last case has neither length nor chunks, so the close itself marks a complete body.
    const Case cases[] = {
        { "declared length not reached",
            kOkHead + "Content-Length: 100000\r\n\r\n{\"status\":\"ok\",\"data\":{\"to", false },
        { "chunked body without its last chunk",
            kOkHead + "Transfer-Encoding: chunked\r\n\r\n1a\r\n{\"status\":\"ok\",\"data\":{\"to\r\n",
            false },
        { "chunk cut in the middle", kOkHead + "Transfer-Encoding: chunked\r\n\r\n40\r\n{\"status\":\"ok\"",
            false },
        { "header cut off", QByteArray("HTTP/1.1 200 OK\r\nContent-Le"), false },
        { "whole chunked body",
            kOkHead + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n", true },
        { "body that ends with the connection", kOkHead + "\r\n{\"a\":1}", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server({ RawHttpServer::answer(c.reply) });
        useHost(server);
        const QJsonObject reply = post("/api/v3/order/create");
        if (c.ok) {
            // The parsed body comes back under "data", so {"a":1} is read as data.a.
            EXPECT_EQ(reply.value("data").toObject().value("a").toInt(), 1) << dump(reply);
            continue;
        }
        EXPECT_FALSE(reply.contains("data")) << dump(reply);
        EXPECT_EQ(codeOf(reply), "7400") << dump(reply);
        // The server had already taken the request, so a broken reply must not lead to a second
        // order.
        EXPECT_EQ(server.arrivals().size(), 1);
    }
}

TEST_F(HttpTransportTest, BodiesPastTheirCapEndTheReadWithAClearError)
{
    // The two limits differ so that the page case shows which one applies: pages from an explicit
    // host stop at 64 KiB, API replies at 1 MiB.
    api.setBodyLimits({ .api = 1024 * 1024, .outside = 64 * 1024 });
    const qint64 over = 3 * 1024 * 1024; // a few MiB past the cap, then the server holds still
    const QByteArray chunk(64 * 1024, 'x');
    // The size line is hexadecimal without a prefix: 65,536 bytes become "10000". The line end
    // after the data belongs to the chunk's framing, not to its content.
    QByteArray chunkedPiece = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    struct Case
    {
        const char *name;
        RawHttpServer::Step step;
        bool outside; // an explicit-host GET (a page) instead of an API POST
        bool ok;
    };
    // The first three cases announce their size in different ways: up front, chunk by chunk, and
    // not at all. The last body is 6 + 1,048,560 + 2 = 1,048,568 bytes, 8 below the cap, and
    // guards against a limit that cuts too early.
    const Case cases[] = {
        { "declared length past the cap",
            RawHttpServer::stream(
                kOkHead + "Content-Length: " + QByteArray::number(over) + "\r\n\r\n", over, chunk),
            false, false },
        { "chunked stream past the cap",
            RawHttpServer::stream(kOkHead + "Transfer-Encoding: chunked\r\n\r\n", over, chunkedPiece), false,
            false },
        { "body without length past the cap", RawHttpServer::stream(kOkHead + "\r\n", over, chunk), false,
            false },
        { "page past the smaller cap", RawHttpServer::stream(kOkHead + "\r\n", over, chunk), true, false },
        { "a body just under the cap",
            RawHttpServer::answer(okReply("{\"a\":\"" + QByteArray(1024 * 1024 - 16, 'y') + "\"}")), false,
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server({ c.step });
        useHost(server);
        QElapsedTimer clock;
        clock.start();
        QJsonObject reply;
        if (c.outside) {
            ApiGetOptions o;
            o.timeout = 8s;
            // The last flag makes the URL itself the target, where other calls pass a path that is
            // joined to the current host.
            reply = QCoro::waitFor(api.get(server.base() + "/page.html", false, false, true, o));
        } else {
            reply = post("/api/v3/big", 8s);
        }
        if (c.ok) {
            EXPECT_TRUE(reply.value("data").isObject()) << dump(reply);
            continue;
        }
        EXPECT_EQ(codeOf(reply), "7400") << dump(reply);
        EXPECT_TRUE(reply.value("error").toObject().value("reason").toString().contains("larger than"))
            << dump(reply);
        // The server stops sending but does not end the body, so a read that waits for the end
        // would last the full 8 s.
        EXPECT_LT(clock.elapsed(), 6000) << "stopped at the cap, not by the time-out";
    }
}

TEST_F(HttpTransportTest, TimeOutCoversABodyThatKeepsTrickling)
{
    // The header at once, then a byte every 50 ms of a body declared 10,000 bytes long.
    RawHttpServer server(
        { RawHttpServer::stream(kOkHead + "Content-Length: 10000\r\n\r\n", 10000, QByteArray("{"), 50) });
    useHost(server);
    QElapsedTimer clock;
    clock.start();
    // At 50 ms a byte the body would take 500 s. A timer that starts afresh with every byte would
    // never reach 400 ms, so the limit has to cover the whole exchange.
    const QJsonObject reply = post("/api/v3/slow", 400ms);
    // A time-out has its own code, apart from the 7400 of a reply that came back broken.
    EXPECT_EQ(codeOf(reply), "9408") << dump(reply);
    EXPECT_LT(clock.elapsed(), 2000);
}

// A client that finds a reused connection dead can't tell whether the server acted on the request.
// Sending a POST again could place the same order twice, so the failure is reported instead.
TEST_F(HttpTransportTest, APostReachesTheServerOnceWhateverTheConnectionDoes)
{
    struct Case
    {
        const char *name;
        RawHttpServer::Step fault;
    };
    const Case cases[] = {
        { "closed after reading the request", RawHttpServer::closeAtOnce() },
        { "answered with garbage", RawHttpServer::answer("garbage\r\n\r\n") },
        { "reset after reading the request", RawHttpServer::reset() },
        { "a status line and then the close", RawHttpServer::answer("HTTP/1.1 200 OK\r\n") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first request is answered on a connection kept open, which a
        // client could reuse; every later one meets the fault.
        RawHttpServer server({ RawHttpServer::answer(okReply("{\"status\":\"ok\"}", true), false), c.fault });
        useHost(server);
        // Asserted, since the connection must have served a request before the fault can strike a
        // reused one.
        ASSERT_TRUE(post("/api/v3/warm").contains("data"));
        const QJsonObject reply = post("/api/v3/order/create");
        EXPECT_TRUE(reply.contains("error")) << dump(reply);
        // The warm-up request is among the arrivals too, so only lines with the order path are
        // counted. The space after the path rules out longer paths.
        qsizetype orders = 0;
        for (const auto &a : server.arrivals())
            orders += a.requestLine.startsWith("POST /api/v3/order/create ");
        EXPECT_EQ(orders, 1);
    }

    // The last step of a script also answers later requests, so this single 503 meets the retries
    // as well: one first try and three more make four arrivals.
    RawHttpServer busy({ RawHttpServer::answer("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n") });
    useHost(busy);
    EXPECT_EQ(post("/api/v3/order/create").value("error").toObject().value("code").toInt(), 503);
    EXPECT_EQ(busy.arrivals().size(), 4) << "only a 503 is tried again, three times";
}

TEST_F(HttpTransportTest, SignedGetSendsExactlyTheBytesItSigned)
{
    // Each path holds something a URL library may tidy up: lower-case escapes, "..", a double
    // slash, "." or escapes of plain characters. Any such change after signing would leave the
    // signature computed over other bytes than those sent.
    const char *paths[] = {
        "/api/v3/q?v=%7e%2fA",
        "/api/v3/a/../q",
        "/api/v3//q",
        "/api/v3/./q?x=%41%2B",
    };
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        RawHttpServer server({ RawHttpServer::answer(okReply("{\"status\":\"ok\"}")) });
        useHost(server);
        const QJsonObject reply = QCoro::waitFor(api.get(QString::fromLatin1(path), false, true, false));
        EXPECT_TRUE(reply.contains("data")) << dump(reply);
        // A second arrival would mean a retry, and the checks below look at the first request line
        // only.
        ASSERT_EQ(server.arrivals().size(), 1);
        const QByteArray line = server.arrivals().first().requestLine;
        ASSERT_TRUE(line.startsWith("GET ") && line.endsWith(" HTTP/1.1")) << line.constData();
        // Drops "GET " (4 bytes) in front and " HTTP/1.1" (9 bytes) behind, which leaves the
        // target exactly as it arrived.
        const QByteArray target = line.mid(4, line.size() - 4 - 9);
        // The added parameters follow the path as written, after "&" where it already has a query
        // and after "?" where it has none.
        EXPECT_TRUE(
            target.startsWith(QByteArray(path) + (QByteArray(path).contains('?') ? "&" : "?") + "timestamp="))
            << target.constData();
        // The fake host checks the signature against the raw target, so it sees what a real server
        // would receive.
        FakeRequest seen;
        seen.transport = QStringLiteral("get");
        seen.target = QString::fromLatin1(target);
        EXPECT_TRUE(FakeHost::signatureMatches(seen)) << target.constData();
        EXPECT_TRUE(server.arrivals().first().head.contains("\r\nHost: 127.0.0.1:"));
    }
}

TEST_F(HttpTransportTest, ExplicitUrlTravelsAsWrittenAndThroughAProxyInFull)
{
    RawHttpServer server({ RawHttpServer::answer(okReply("{}")) });
    // The fragment is for the client alone and must stay off the wire, while "%7e", "/../" and
    // "%2f" must pass unchanged.
    const QString url = server.base() + "/p/%7e/../x?q=%2f#frag";
    QCoro::waitFor(api.get(url, false, false, true));
    ASSERT_EQ(server.arrivals().size(), 1);
    EXPECT_EQ(server.arrivals().first().requestLine.toStdString(), "GET /p/%7e/../x?q=%2f HTTP/1.1");

    RawHttpServer proxy({ RawHttpServer::answer(okReply("{}")) });
    ApiGetOptions viaProxy;
    viaProxy.proxyRule = QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.port());
    // The connection goes to the proxy, so nothing has to listen on port 1. A proxy needs scheme
    // and host in the request line to know where to forward.
    QCoro::waitFor(api.get("http://127.0.0.1:1/p/%7e?q=1", false, false, true, viaProxy));
    ASSERT_EQ(proxy.arrivals().size(), 1);
    EXPECT_EQ(
        proxy.arrivals().first().requestLine.toStdString(), "GET http://127.0.0.1:1/p/%7e?q=1 HTTP/1.1");
}

TEST_F(HttpTransportTest, PagesFollowRedirectsAndPostsNever)
{
    RawHttpServer target({ RawHttpServer::answer(okReply("{\"moved\":true}")) });
    RawHttpServer mover({ RawHttpServer::answer("HTTP/1.1 302 Found\r\nLocation: " + target.base().toLatin1()
        + "/new\r\nContent-Length: 0\r\n\r\n") });
    const QJsonObject reply = QCoro::waitFor(api.get(mover.base() + "/old", false, false, true));
    EXPECT_TRUE(reply.value("data").toObject().value("moved").toBool()) << dump(reply);
    ASSERT_EQ(target.arrivals().size(), 1);
    EXPECT_EQ(target.arrivals().first().requestLine.toStdString(), "GET /new HTTP/1.1");

    RawHttpServer apiHost({ RawHttpServer::answer("HTTP/1.1 302 Found\r\nLocation: "
        + target.base().toLatin1() + "/new\r\nContent-Length: 0\r\n\r\n") });
    useHost(apiHost);
    // The API host sends the same kind of redirect that the page GET followed.
    EXPECT_FALSE(post("/api/v3/order/create").value("data").toObject().value("moved").toBool())
        << "a POST is never re-sent elsewhere";
    // Still the one arrival from the GET above.
    EXPECT_EQ(target.arrivals().size(), 1);
}
} // namespace

namespace {
// Writes `reply` once the request head is in, then after a pause ends the
// connection: in order (FIN, after TLS's close alert) or with a reset.
class EndingServer
{
public:
    // Both endings follow the same bytes, so a difference in the client's result comes from how
    // the connection ended.
    enum class Ending { Close, Reset };
    EndingServer(bool tls, QByteArray reply, Ending ending)
        : m_reply(std::move(reply))
        , m_ending(ending)
    {
        if (tls) {
            const TestIdentity identity = makeTestIdentity(-3600, 3600, true);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(identity.certificate);
            config.setPrivateKey(identity.key);
            m_tls.setSslConfiguration(config);
        }
        // QSslServer is a QTcpServer, so plain and TLS connections share the code below and only
        // one of the two members listens.
        QTcpServer &server = tls ? static_cast<QTcpServer &>(m_tls) : m_plain;
        m_scheme = tls ? "https" : "http";
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which is known only after listen and is
        // therefore read on the next line.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
    }
    QString url(const QString &path = QStringLiteral("/page")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(m_port).arg(path);
    }

private:
    // The head may come in several reads, so bytes are gathered until the empty line shows up. The
    // buffer and the answered flag belong to the server, not to a connection, so one object gives
    // one answer in its lifetime.
    void onData(QTcpSocket *socket)
    {
        m_head += socket->readAll();
        if (!m_head.contains("\r\n\r\n") || m_answered)
            return;
        m_answered = true;
        socket->write(m_reply);
        socket->flush();
        QPointer<QTcpSocket> guard(socket);
        // A reset can discard data the peer has not read yet, so the pause gives the client time
        // to take in the reply first. The guard covers a client that has already gone. The timer
        // uses this object, which must outlive it.
        QTimer::singleShot(150, socket, [this, guard] {
            if (!guard)
                return;
            if (m_ending == Ending::Close) {
                guard->disconnectFromHost();
                return;
            }
            // Lingering switched on with a time of zero makes the close send a reset instead of
            // the orderly FIN.
            const linger hard { 1, 0 };
            ::setsockopt(int(guard->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            guard->abort();
        });
    }

    QByteArray m_reply;
    Ending m_ending;
    QByteArray m_head;
    bool m_answered = false;
    QString m_scheme;
    quint16 m_port = 0;
    QTcpServer m_plain;
    QSslServer m_tls;
};

ApiGetOptions trustingGet()
{
    ApiGetOptions o;
    o.timeout = 5s;
    // The test server's certificate is made on the spot and no authority vouches for it, so the
    // callback accepts whatever errors the TLS layer reports.
    o.certificateCheck = [](const QList<QSslError> &) { return true; };
    return o;
}

// Writes `first`, and `rest` a moment later, so they arrive in two reads.
RawHttpServer::Step inTwoParts(QByteArray first, QByteArray rest)
{
    return [first, rest](QTcpSocket *s) {
        s->write(first);
        s->flush();
        // A client that rejects the first part may close before the second is due, and the socket
        // can be gone by then.
        QPointer<QTcpSocket> guard(s);
        QTimer::singleShot(150, s, [guard, rest] {
            if (!guard)
                return;
            guard->write(rest);
            guard->disconnectFromHost();
        });
    };
}

TEST_F(HttpTransportTest, AChunkSizeLineHasOneLimitWholeOrSplit)
{
    // The prefix "7;x=" takes 4 bytes, so a line of 1024 gets 1020 filler bytes. The 7 is the true
    // size of {"a":1}, which keeps the chunk valid apart from the length of its line.
    const auto lineOf = [](qsizetype length) {
        // "7;" and an extension up to the length, without the line end.
        return "7;x=" + QByteArray(length - 4, 'e');
    };
    struct Case
    {
        const char *name;
        qsizetype length;
        bool split;
        bool ok;
    };
    const Case cases[] = {
        { "1024 bytes whole", kHttpMaxChunkLineBytes, false, true },
        { "1024 bytes split before its line end", kHttpMaxChunkLineBytes, true, true },
        { "1025 bytes whole", kHttpMaxChunkLineBytes + 1, false, false },
        { "1025 bytes split before its line end", kHttpMaxChunkLineBytes + 1, true, false },
        { "far too long, split", 4 * kHttpMaxChunkLineBytes, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray head = kOkHead + "Transfer-Encoding: chunked\r\n\r\n" + lineOf(c.length);
        // Begins with the line end of the size line, so in the split cases the reader first holds
        // the whole line without its end. It must apply the same limit there as when the line end
        // is already in the buffer.
        const QByteArray rest = "\r\n{\"a\":1}\r\n0\r\n\r\n";
        RawHttpServer server({ c.split ? inTwoParts(head, rest) : RawHttpServer::answer(head + rest) });
        useHost(server);
        const QJsonObject reply = post("/api/v3/order/create");
        if (c.ok) {
            EXPECT_EQ(reply.value("data").toObject().value("a").toInt(), 1) << dump(reply);
        } else {
            EXPECT_EQ(codeOf(reply), "7400") << dump(reply);
            EXPECT_TRUE(reply.value("error").toObject().value("reason").toString().contains("Invalid chunk"))
                << dump(reply);
        }
    }
}

TEST_F(HttpTransportTest, AResetInsideABodyWithoutLengthIsAFailure)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // 27 bytes of a body that runs until the connection ends.
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + QByteArray(27, 'x');
    struct Case
    {
        const char *name;
        bool tls;
        EndingServer::Ending ending;
        bool ok;
    };
    // Without a length the end of the connection is the only sign that the body is whole. An
    // orderly close therefore completes it, while a reset leaves open whether more was to come.
    const Case cases[] = {
        { "plain, closed in order", false, EndingServer::Ending::Close, true },
        { "plain, reset", false, EndingServer::Ending::Reset, false },
        { "TLS, closed in order", true, EndingServer::Ending::Close, true },
        { "TLS, reset", true, EndingServer::Ending::Reset, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EndingServer server(c.tls, reply, c.ending);
        const QJsonObject got = QCoro::waitFor(api.get(server.url(), false, false, true, trustingGet()));
        if (c.ok) {
            // The text/plain body is handed over as a string under "data", not parsed as JSON.
            EXPECT_EQ(got.value("data").toString(), QString(27, QLatin1Char('x'))) << dump(got);
        } else {
            EXPECT_FALSE(got.contains("data")) << dump(got);
            EXPECT_EQ(codeOf(got), "7400") << dump(got);
            EXPECT_TRUE(got.value("error").toObject().value("reason").toString().contains("reset"))
                << dump(got);
        }
    }
}

TEST_F(HttpTransportTest, ARedirectNotFollowedIsAClearFailure)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const auto moved = [](const QByteArray &to) {
        return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
    };
    RawHttpServer plainPage({ RawHttpServer::answer(okReply("{\"moved\":true}")) });
    // The relative Location leads back to this server, which redirects every request again, so
    // only the client's own limit ends the chain.
    RawHttpServer loop({ [](QTcpSocket *s) {
        s->write("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
        s->disconnectFromHost();
    } });
    // Reached over TLS but pointing at a plain page, so following it would carry on the exchange
    // without encryption.
    EndingServer downgrade(true, moved(plainPage.base().toLatin1() + "/x"), EndingServer::Ending::Close);
    RawHttpServer otherScheme({ RawHttpServer::answer(moved("ftp://127.0.0.1/x")) });
    RawHttpServer postMoved({ RawHttpServer::answer(moved(plainPage.base().toLatin1() + "/x")) });
    struct Case
    {
        const char *name;
        QString url;
        QString why;
    };
    const Case cases[] = {
        { "more than ten", loop.base() + "/start", "more than 10 redirects" },
        { "from https to http", downgrade.url(), "from https to http" },
        { "to another scheme", otherScheme.base() + "/x", "unsupported scheme" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject got = QCoro::waitFor(api.get(c.url, false, false, true, trustingGet()));
        EXPECT_FALSE(got.contains("data")) << dump(got);
        EXPECT_EQ(codeOf(got), "7400") << dump(got);
        EXPECT_TRUE(got.value("error").toObject().value("reason").toString().contains(c.why)) << dump(got);
    }
    // The tenth redirect is still followed, and its reply, one more 302, is refused. That makes 1
    // + 10 requests.
    EXPECT_EQ(loop.arrivals().size(), 11) << "the first request and ten redirects";
    // The plain page was the target of the https redirect, so no arrival shows that the client
    // refused before it connected.
    EXPECT_EQ(plainPage.arrivals().size(), 0);

    useHost(postMoved);
    const QJsonObject posted = post("/api/v3/order/create");
    EXPECT_EQ(codeOf(posted), "7400") << dump(posted);
    EXPECT_EQ(plainPage.arrivals().size(), 0) << "a POST is never re-sent elsewhere";
}

TEST_F(HttpTransportTest, AFailureAfterARedirectIsReportedWithoutTheNewQuery)
{
    // Recording starts before the request, so the event sent on failure is captured.
    AnalyticsMemorySink *analytics = recordAnalytics();
    // Closing without a reply puts the failure after the redirect, when the client already holds
    // the new address with its query.
    RawHttpServer target({ RawHttpServer::closeAtOnce() });
    RawHttpServer mover({ RawHttpServer::answer("HTTP/1.1 302 Found\r\nLocation: " + target.base().toLatin1()
        + "/next?session=SECRET123\r\nContent-Length: 0\r\n\r\n") });
    const QJsonObject got = QCoro::waitFor(api.get(mover.base() + "/page", false, false, true));
    EXPECT_EQ(codeOf(got), "7400") << dump(got);
    QList<QJsonObject> events;
    for (const auto &[name, params] : recordedEvents(*analytics))
        if (name == QLatin1String("error_app_api"))
            events << params;
    ASSERT_EQ(events.size(), 1);
    // The whole event is turned into text, so the query would be noticed in whichever field it
    // appeared. Value and parameter name are checked separately.
    const QString reported = QString::fromUtf8(QJsonDocument(events.first()).toJson(QJsonDocument::Compact));
    EXPECT_FALSE(reported.contains("SECRET123")) << reported.toStdString();
    EXPECT_FALSE(reported.contains("session")) << reported.toStdString();
}

TEST_F(HttpTransportTest, AnExplicitUrlGoesOutEncoded)
{
    // Taken whole as the explicit host, as the fallback pages are read.
    const auto explicitGet = [this](const QString &url, ApiGetOptions options = {}) {
        options.host = url;
        return QCoro::waitFor(api.get(url, false, false, true, options));
    };
    RawHttpServer server({ RawHttpServer::answer(okReply("{}")) });
    // U+0100, U+0102 and U+0201 become the UTF-8 bytes C4 80, C4 82 and C8 81, each
    // percent-encoded. Cut to one byte per character they would be 00, 02 and 01. The escape that
    // is already there must not be encoded again.
    explicitGet(server.base() + QString::fromUtf8("/\u0100\u0102?x=\u0201&y=%7e"));
    ASSERT_EQ(server.arrivals().size(), 1);
    EXPECT_EQ(
        server.arrivals().first().requestLine.toStdString(), "GET /%C4%80%C4%82?x=%C8%81&y=%7e HTTP/1.1");

    // An international name travels in ACE form, in the target and in the Host header.
    RawHttpServer proxy({ RawHttpServer::answer(okReply("{}")) });
    ApiGetOptions viaProxy;
    viaProxy.proxyRule = QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.port());
    explicitGet(QString::fromUtf8("http://b\u00fccher.example:8080/\u00e4"), viaProxy);
    ASSERT_EQ(proxy.arrivals().size(), 1);
    EXPECT_EQ(proxy.arrivals().first().requestLine.toStdString(),
        "GET http://xn--bcher-kva.example:8080/%C3%A4 HTTP/1.1");
    EXPECT_TRUE(proxy.arrivals().first().head.contains("\r\nHost: xn--bcher-kva.example:8080\r\n"))
        << proxy.arrivals().first().head.constData();
}

TEST_F(HttpTransportTest, AHostEndingInASlashPutsOneSlashOnTheWire)
{
    RawHttpServer server({ RawHttpServer::answer(okReply("{\"status\":\"ok\"}")) });
    useHost(server);
    // Replaces the plain base set by useHost. Joined as they stand, this base and a path that
    // starts with a slash would give two slashes.
    setCurrentHost(server.base() + "/");
    activeHosts() = { server.base() + "/" };
    ASSERT_TRUE(post("/api/v3/order/create").contains("data"));
    ASSERT_TRUE(QCoro::waitFor(api.get("/light/link", false, true, false)).contains("data"));
    ApiRequestOptions ping;
    ping.protocol = "get";
    ping.useExplicitHost = true;
    ping.host = server.base() + "/";
    ping.addCommonParams = false;
    // Here the double slash is in the URL passed in, right after the host, and it too must shrink
    // to one. A double slash further along a path is kept, as the signed GET test shows.
    ASSERT_TRUE(QCoro::waitFor(api.request(server.base() + "//api/v3/ping", ping)).contains("data"));
    ASSERT_EQ(server.arrivals().size(), 3);
    EXPECT_TRUE(server.arrivals().at(0).requestLine.startsWith("POST /api/v3/order/create "));
    // Arrivals 1 and 2 are the signed GETs. If the slash were dropped after signing, the signature
    // would no longer match the target.
    for (int i : { 1, 2 }) {
        const QByteArray line = server.arrivals().at(i).requestLine;
        SCOPED_TRACE(line.constData());
        EXPECT_TRUE(
            line.startsWith("GET /light/link?timestamp=") || line.startsWith("GET /api/v3/ping?timestamp="));
        FakeRequest seen;
        seen.transport = QStringLiteral("get");
        seen.target = QString::fromLatin1(line.mid(4, line.size() - 4 - 9));
        EXPECT_TRUE(FakeHost::signatureMatches(seen)) << "signed over what was sent";
    }

    // The same slash is tried on the TCP transport, where the path the host recorded shows how
    // base and path were joined.
    FakeHost tcp(0, 0);
    setCurrentHost(tcp.tcpBase() + "/");
    activeHosts() = { tcp.tcpBase() + "/" };
    ApiRequestOptions overTcp;
    overTcp.timeout = 5s;
    QCoro::waitFor(api.request("/api/v3/user/get", overTcp));
    ASSERT_EQ(tcp.requests().size(), 1);
    EXPECT_EQ(tcp.requests().first().path, "/api/v3/user/get");
}

TEST_F(HttpTransportTest, AQuotedCharsetIsReadWithQuotedStringRules)
{
    const QByteArray json = "{\"a\":\"\xc3\xa9\"}";
    struct Case
    {
        const char *name;
        QByteArray contentType;
        QByteArray body;
    };
    // A plain search for "charset=" would find utf-16 inside the quotes of the first and last
    // case. In the first, the quoted text as a whole names no known charset and the body is read
    // as UTF-8. In the second, the backslash only escapes the hyphen, which gives utf-8. The third
    // body has the single byte E9.
    const Case cases[] = {
        { "a charset-like text inside the quotes", "application/json; charset=\"x;charset=utf-16\"", json },
        { "a quoted charset with an escape", "application/json; charset=\"utf\\-8\"; q=1", json },
        { "a quoted latin-1", "application/json;charset=\"iso-8859-1\"", "{\"a\":\"\xe9\"}" },
        { "the first of two", "application/json; charset=utf-8; charset=utf-16", json },
        { "a quoted ; in another parameter first", "application/json; x=\"a;charset=utf-16\"; charset=utf-8",
            json },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server({ RawHttpServer::answer("HTTP/1.1 200 OK\r\nContent-Type: " + c.contentType
            + "\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body) });
        useHost(server);
        const QJsonObject reply = post("/api/v3/order/create");
        EXPECT_EQ(reply.value("data").toObject().value("a").toString(), QString::fromUtf8("\u00e9"))
            << dump(reply);
    }
}

// Whether the process has mapped a library whose file name contains this.
bool libraryLoaded(const char *name)
{
    // Carries the name in and the result out, because the callback is a plain C function pointer
    // and its lambda can't capture anything.
    struct Search
    {
        const char *name;
        bool found = false;
    } search { name };
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            // The name is a full path, so a part of it is enough to match. It is tested for null
            // before the search.
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name))
                s->found = true;
            // Zero asks for the next library, and another value would end the walk.
            return 0;
        },
        &search);
    return search.found;
}

// The TLS set-up is made once, on a worker: the caller gets it back at once,
// and it completes while the caller waits with no event loop running.
TEST(PrepareTls, SetsUpTlsOnceOnAWorker)
{
    const char *backend = "libqopensslbackend";
    // A library stays mapped once TLS has been used, so after another TLS test in the same process
    // the first set-up can no longer be observed.
    if (libraryLoaded(backend))
        GTEST_SKIP() << "this process set up TLS already";
    QFuture<void> prepared = prepareTls();
    // Work done inside the call would already be finished here, so this shows that it runs
    // elsewhere.
    EXPECT_FALSE(prepared.isFinished());
    prepared.waitForFinished();
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    // Checked only after the wait, since the backend is loaded by the worker and not by the call
    // that starts it.
    EXPECT_TRUE(libraryLoaded(backend));
    // Asked again, it is the same set-up, already made.
    EXPECT_TRUE(prepareTls().isFinished());
}
} // namespace
