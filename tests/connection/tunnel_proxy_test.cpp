/*
 * Checks that the loopback proxy relays to local targets only, and that its failures cannot be
 * mistaken for a target's answer. Requests go in either as raw bytes over a socket or through Qt's
 * own HTTP stack, and the proxy's lists of relayed and refused targets are compared with what was
 * asked. The fixture gives each of its tests a fresh proxy on a port picked by the system. The
 * last test leaves the proxy out and checks which hosts the fake service starts for a
 * configuration.
 */
#include "platform/loopback_proxy.h"
#include "tests/fake_service/internet_test_host.h"

#include <QCoroAbstractSocket>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Sends raw bytes to the proxy and collects what comes back until the proxy
// closes or `untilText` has arrived.
QCoro::Task<QByteArray> rawExchange(quint16 port, QByteArray request, QByteArray untilText = {})
{
    // The arguments are taken by value because a coroutine keeps copies of them across its
    // suspensions, while a reference could outlive what it refers to. A failed connection returns
    // a readable text, which fails prefix checks and emptiness checks alike.
    QTcpSocket socket;
    if (!co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
            QIODevice::ReadWrite, std::chrono::milliseconds(2000)))
        co_return QByteArray("no connection");
    socket.write(request);
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // A peer that keeps the connection open is not an error: after 3 seconds whatever has arrived
    // is returned.
    while (clock.elapsed() < 3000) {
        if (!untilText.isEmpty() && got.contains(untilText))
            break;
        // Both conditions are needed, since a closed socket may still hold bytes that have not
        // been read.
        if (socket.bytesAvailable() == 0 && socket.state() != QAbstractSocket::ConnectedState)
            break;
        // Waits in short slices so that the conditions above are looked at again even when nothing
        // arrives.
        co_await qCoro(socket).waitForReadyRead(std::chrono::milliseconds(100));
        got += socket.readAll();
    }
    co_return got;
}

class EchoServer : public QTcpServer
{
public:
    EchoServer()
    {
        // Port 0 lets the system choose a free port, so parallel runs do not collide.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop. The prefix is
            // added once per read, which lets a test tell echoed bytes from its own.
            while (QTcpSocket *s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [s] { s->write("echo:" + s->readAll()); });
        });
    }
};

class TunnelProxyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(proxy.start(0)); }
    LoopbackProxy proxy;
};

} // namespace

TEST_F(TunnelProxyTest, connectTunnelRelaysBothWaysToLoopbackTarget)
{
    EchoServer echo;
    const QByteArray target = "127.0.0.1:" + QByteArray::number(echo.serverPort());
    // The coroutine reaches echo, target and proxy through the lambda's captures, so the lambda
    // must stay alive until waitFor returns; keeping it in a named variable ensures that.
    auto run = [&]() -> QCoro::Task<QByteArray> {
        QTcpSocket socket;
        co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), proxy.port(),
            QIODevice::ReadWrite, std::chrono::milliseconds(2000));
        // The first payload bytes travel in the same packet as the request head.
        socket.write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\nping");
        QByteArray got;
        // At most 30 waits of 100 ms, so a relay that loses the bytes fails the test after about 3
        // seconds instead of hanging it.
        for (int i = 0; i < 30 && !got.contains("echo:ping"); ++i) {
            co_await qCoro(socket).waitForReadyRead(std::chrono::milliseconds(100));
            got += socket.readAll();
        }
        // Sent only after the first echo is back. Otherwise the server could read "pingpong" in
        // one go and "echo:pong" would never appear.
        socket.write("pong");
        for (int i = 0; i < 30 && !got.contains("echo:pong"); ++i) {
            co_await qCoro(socket).waitForReadyRead(std::chrono::milliseconds(100));
            got += socket.readAll();
        }
        co_return got;
    };
    const QByteArray got = QCoro::waitFor(run());
    EXPECT_TRUE(got.startsWith("HTTP/1.1 200")) << got.constData();
    EXPECT_TRUE(got.contains("echo:ping")) << got.constData();
    EXPECT_TRUE(got.contains("echo:pong")) << got.constData();
    EXPECT_EQ(proxy.relayedTargets(), QStringList { QString::fromLatin1(target) });
}

// Only loopback may ever be reached through the proxy: anything else is
// refused before a connection is even attempted, and names are not resolved.
TEST_F(TunnelProxyTest, refusesEveryTargetThatIsNotLoopback)
{
    struct Case
    {
        const char *request;
        // The form in which the proxy records a refusal: brackets around an IPv6 address are gone,
        // and a URL without a port gets 80.
        const char *target;
    };
    const Case cases[] = {
        { "CONNECT 10.0.0.1:443 HTTP/1.1\r\n\r\n", "10.0.0.1:443" },
        { "CONNECT 192.0.2.7:80 HTTP/1.1\r\n\r\n", "192.0.2.7:80" },
        { "CONNECT example.com:443 HTTP/1.1\r\n\r\n", "example.com:443" },
        { "CONNECT [2001:db8::1]:443 HTTP/1.1\r\n\r\n", "2001:db8::1:443" },
        { "CONNECT 0.0.0.0:80 HTTP/1.1\r\n\r\n", "0.0.0.0:80" },
        { "GET http://198.51.100.3/generate_204 HTTP/1.1\r\nHost: 198.51.100.3\r\n\r\n", "198.51.100.3:80" },
        { "GET http://localhost.example.org:8080/ HTTP/1.1\r\n\r\n", "localhost.example.org:8080" },
    };
    QStringList expected;
    for (const Case &c : cases) {
        const QByteArray got = QCoro::waitFor(rawExchange(proxy.port(), c.request));
        EXPECT_TRUE(got.startsWith("HTTP/1.1 403")) << c.request << " -> " << got.constData();
        expected << QString::fromLatin1(c.target);
    }
    EXPECT_EQ(proxy.refusedTargets(), expected);
    EXPECT_TRUE(proxy.relayedTargets().isEmpty());

    // Requests that name no usable target get 400 instead of 403: no known form, a CONNECT without
    // a port, a relative path and port 0.
    for (const char *bad : { "HELLO\r\n\r\n", "CONNECT 127.0.0.1 HTTP/1.1\r\n\r\n",
             "GET /relative HTTP/1.1\r\n\r\n", "CONNECT 127.0.0.1:0 HTTP/1.1\r\n\r\n" }) {
        const QByteArray got = QCoro::waitFor(rawExchange(proxy.port(), bad));
        EXPECT_TRUE(got.startsWith("HTTP/1.1 400")) << bad << " -> " << got.constData();
    }
    EXPECT_TRUE(proxy.relayedTargets().isEmpty());
}

// The client's HTTP stack sends plain-http requests to a proxy in absolute
// form; they must reach the loopback host and its answer must come back.
TEST_F(TunnelProxyTest, relaysHttpRequestsMadeThroughQtProxySupport)
{
    InternetTestHost host;
    ASSERT_TRUE(host.start());
    // The proxy's own answers in these tests are 400, 403 and 502, so a 503 must come from the
    // host.
    host.setStatus(503);
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    auto run = [&]() -> QCoro::Task<int> {
        QNetworkRequest request { QUrl(host.url()) };
        // Bounds both runs below, including the one against the stopped proxy.
        request.setTransferTimeout(3000);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        co_await reply.get();
        co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(QCoro::waitFor(run()), 503);
    // The client sent the full URL to the proxy; the host must see only the path, as from a direct
    // request.
    EXPECT_EQ(host.requestLines(), QStringList { QStringLiteral("GET /generate_204 HTTP/1.1") });

    proxy.stop();
    // Without a response the status attribute is empty and toInt gives 0.
    EXPECT_NE(QCoro::waitFor(run()), 503) << "a stopped proxy must not relay";
    // Still one hit, so the client did not go around the stopped proxy and ask the host directly.
    EXPECT_EQ(host.hits(), 1);
}

// A loopback target that is not listening: a tunnel request is told 502, a
// relayed request just ends, so it can never pass for an answer.
TEST_F(TunnelProxyTest, unreachableTargetNeverLooksLikeAnAnswer)
{
    // Listening briefly and closing again yields a port on which nothing answers.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QByteArray port = QByteArray::number(closed.serverPort());
    closed.close();
    const QByteArray tunnel
        = QCoro::waitFor(rawExchange(proxy.port(), "CONNECT 127.0.0.1:" + port + " HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(tunnel.startsWith("HTTP/1.1 502")) << tunnel.constData();
    // An error status here could be read as the test host's own reply, so the connection has to
    // end without a single byte.
    const QByteArray relayed
        = QCoro::waitFor(rawExchange(proxy.port(), "GET http://127.0.0.1:" + port + "/ HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(relayed.isEmpty()) << relayed.constData();
}

// The fake service answers the test hosts its configuration names; entries
// that are not plain-http loopback URLs are never served (nor contacted).
TEST(InternetTestHostTest, servesTheLoopbackHostsOfAConfiguration)
{
    // The configuration must name the port before the host exists, so a free one is found and
    // released for the host to take.
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
    const quint16 port = free.serverPort();
    free.close();
    const QString config = QStringLiteral(
        R"({"status":"on","domains":["http://127.0.0.1:%1/generate_204","https://example.com/x",7,"http://127.0.0.1/"]})")
                               .arg(port);
    QObject owner;
    const QList<InternetTestHost *> hosts = InternetTestHost::startForConfig(config, &owner);
    // Of the four entries only the first is served; the https URL, the number and the loopback URL
    // without a port are skipped.
    ASSERT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts[0]->port(), port);
    const QByteArray got = QCoro::waitFor(rawExchange(port, "GET /generate_204 HTTP/1.1\r\n\r\n"));
    // 204 is what the host answers when setStatus has not been called.
    EXPECT_TRUE(got.startsWith("HTTP/1.1 204")) << got.constData();
    EXPECT_EQ(hosts[0]->requestLines(), QStringList { QStringLiteral("GET /generate_204 HTTP/1.1") });
}
