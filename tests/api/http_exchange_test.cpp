// The HTTP transports against raw loopback servers: what reaches the socket,
// how often, and what a reply that lies or never ends turns into.
#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "platform/builtin_config.h"
#include "tests/api/raw_http_server.h"
#include "tests/fake_service/fake_host.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const QByteArray kOkHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

QByteArray okReply(const QByteArray &body, bool keepAlive = false)
{
    return kOkHead + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        + (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + body;
}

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
        api.setRetryBaseDelay(5ms);
        api.setEventSinkForTests([](const QString &, const QJsonObject &) {});
    }
    void TearDown() override
    {
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        BuiltinConfig::resetOverrides();
    }
    // Requests to `server` go to an API host that stays in play.
    void useHost(const RawHttpServer &server)
    {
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
        return QCoro::waitFor(api.request(path, o));
    }
    static QString codeOf(const QJsonObject &reply)
    {
        return reply.value("error").toObject().value("error_code").toString();
    }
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
            EXPECT_EQ(reply.value("data").toObject().value("a").toInt(), 1) << dump(reply);
            continue;
        }
        EXPECT_FALSE(reply.contains("data")) << dump(reply);
        EXPECT_EQ(codeOf(reply), "7400") << dump(reply);
        EXPECT_EQ(server.arrivals().size(), 1);
    }
}

TEST_F(HttpTransportTest, BodiesPastTheirCapEndTheReadWithAClearError)
{
    api.setBodyLimits({ .api = 1024 * 1024, .outside = 64 * 1024 });
    const qint64 over = 3 * 1024 * 1024; // a few MiB past the cap, then the server holds still
    const QByteArray chunk(64 * 1024, 'x');
    QByteArray chunkedPiece = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    struct Case
    {
        const char *name;
        RawHttpServer::Step step;
        bool outside; // an explicit-host GET (a page) instead of an API POST
        bool ok;
    };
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
    const QJsonObject reply = post("/api/v3/slow", 400ms);
    EXPECT_EQ(codeOf(reply), "9408") << dump(reply);
    EXPECT_LT(clock.elapsed(), 2000);
}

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
        ASSERT_TRUE(post("/api/v3/warm").contains("data"));
        const QJsonObject reply = post("/api/v3/order/create");
        EXPECT_TRUE(reply.contains("error")) << dump(reply);
        qsizetype orders = 0;
        for (const auto &a : server.arrivals())
            orders += a.requestLine.startsWith("POST /api/v3/order/create ");
        EXPECT_EQ(orders, 1);
    }

    RawHttpServer busy({ RawHttpServer::answer("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n") });
    useHost(busy);
    EXPECT_EQ(post("/api/v3/order/create").value("error").toObject().value("code").toInt(), 503);
    EXPECT_EQ(busy.arrivals().size(), 4) << "only a 503 is tried again, three times";
}

TEST_F(HttpTransportTest, SignedGetSendsExactlyTheBytesItSigned)
{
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
        ASSERT_EQ(server.arrivals().size(), 1);
        const QByteArray line = server.arrivals().first().requestLine;
        ASSERT_TRUE(line.startsWith("GET ") && line.endsWith(" HTTP/1.1")) << line.constData();
        const QByteArray target = line.mid(4, line.size() - 4 - 9);
        EXPECT_TRUE(
            target.startsWith(QByteArray(path) + (QByteArray(path).contains('?') ? "&" : "?") + "timestamp="))
            << target.constData();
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
    const QString url = server.base() + "/p/%7e/../x?q=%2f#frag";
    QCoro::waitFor(api.get(url, false, false, true));
    ASSERT_EQ(server.arrivals().size(), 1);
    EXPECT_EQ(server.arrivals().first().requestLine.toStdString(), "GET /p/%7e/../x?q=%2f HTTP/1.1");

    RawHttpServer proxy({ RawHttpServer::answer(okReply("{}")) });
    ApiGetOptions viaProxy;
    viaProxy.proxyRule = QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.port());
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
    EXPECT_FALSE(post("/api/v3/order/create").value("data").toObject().value("moved").toBool())
        << "a POST is never re-sent elsewhere";
    EXPECT_EQ(target.arrivals().size(), 1);
}
} // namespace
