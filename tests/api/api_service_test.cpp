/*
 * Drives an ApiService against a fake server inside the test process and checks both ends: the
 * request the server recorded, and the reply map or exception the caller gets. The fixture points
 * process-wide host, configuration and app state at one fake host that has an HTTP and a TCP base;
 * tests then change version, host or options, send a request, and compare the recorded transport,
 * path, parameters and signature. Faults queued on the host produce the failures, and a recording
 * sink shows what analytics received. State has to be set before the request, and the flavour
 * recomputed after a change of version or host where the path choice depends on it. The last tests
 * call the helpers for paths, URLs, body decoding and error texts directly, most of them without a
 * server.
 */
#include "api/api_exception.h"
#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/korv_exception.h"
#include "api/request_building.h"
#include "api/translation_fetch.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "tests/fake_service/fake_service.h"
#include "tests/support/recorded_analytics.h"
#include "tests/support/task_wait.h"

#include <QCoroTask>
#include <QElapsedTimer>

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <variant>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Gives a test its own server, client and analytics sink. The host, configuration and app values
// behind them are global, so they are reset on both sides of a test; a test that changes them need
// not put them back.
class ApiServiceTest : public ::testing::Test
{
protected:
    // The order matters: the resets come first because they would wipe the values set after them,
    // and the host must exist before its bases can be entered as active and current.
    void SetUp() override
    {
        resetApiHostStateForTests();
        resetFirstTimeoutForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        AppValues::setCurrentLanguage("en");
        AppValues::setInstallChannel("web");
        DeviceContext device;
        device.deviceId = "dev-1";
        AppValues::setDeviceContext(device);
        host = fake.addHost();
        // Both bases are listed because a reply from a host that is no longer in this list is
        // turned into error 9500, so a request over a base left out here could not succeed.
        activeHosts() = { host->httpBase(), host->tcpBase() };
        setCurrentHost(host->httpBase());
        // Waits between tries grow by half from this base, so 5 ms gives roughly 5, 7.5 and 11 ms
        // and a test that meets a 503 stays quick.
        api.setRetryBaseDelay(5ms);
        analytics = recordAnalytics();
    }
    // Clears more than SetUp does: built-in configuration overrides and registered services set
    // during a test end here, so the next test does not inherit them.
    void TearDown() override
    {
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        BuiltinConfig::resetOverrides();
        ServiceRegistry::instance().resetForTests();
    }
    // The analytics events sent, with their parameters.
    QList<QPair<QString, QJsonObject>> events() const { return recordedEvents(*analytics); }
    // Runs the event loop until the request's task has finished, so tests read as plain sequential
    // code. Failures come back as a map with an "error" entry, not as an exception, which is why
    // no try block is needed here.
    QJsonObject run(const QString &path, ApiRequestOptions options = {})
    {
        return QCoro::waitFor(api.request(path, std::move(options)));
    }
    // Returns an empty string when the reply has no error, since Qt's JSON lookups give empty
    // values for missing keys. Comparing the result with a code therefore also fails if the
    // request unexpectedly succeeded.
    static QString errorCode(const QJsonObject &reply)
    {
        return reply.value("error").toObject().value("error_code").toString();
    }
    // Call this only after a request has reached the host, because last() on an empty list is not
    // allowed. It returns a copy, so the result stays valid when further requests arrive.
    FakeRequest last() const { return host->requests().last(); }

    // Declared before the client, so C++ destroys the client first and the server object still
    // exists while the client goes away.
    FakeService fake;
    FakeHost *host = nullptr;
    ApiService api;
    AnalyticsMemorySink *analytics = nullptr;
};

// Sends back the parameters as the server understood them. Tests use it as the plain success
// handler and take the presence of "data" in the reply as proof that the request went through.
FakeReply echo(const FakeRequest &r)
{
    return FakeReply::ok({ { "echo", r.params } });
}

// Shows who decides the transport. On an HTTP base an explicit protocol wins, and without one
// version 3 posts while version 1 uses GET. On a TCP base the protocol option has no effect. The
// parameters must come out the same on all of these ways.
TEST_F(ApiServiceTest, TransportAndParametersPerFlavour)
{
    host->handle("/api/v3/thing", echo);
    host->handle("/light/dispatch/v2?cmd=thing", echo);
    // The setting is a list of names separated by "|". "missing" has no value among the install
    // link parameters below, so it must be left out of the request instead of being sent empty.
    ConfigConsts::set("req_append_clipboard_data", "u|missing|sc");
    AppValues::setInstallLinkParams({ { "u", "u1" }, { "sc", "s&c=1" } });

    struct Case
    {
        const char *name;
        const char *apiVersion;
        bool tcpHost;
        std::optional<QString> protocol;
        const char *transport;
    };
    const Case cases[] = {
        { "v3 default is a JSON POST", "3", false, std::nullopt, "post" },
        { "explicit get", "3", false, QString("get"), "get" },
        { "legacy API is a GET", "1", false, std::nullopt, "get" },
        { "legacy path by POST signs its body, not its query", "1", false, QString("post"), "post" },
        { "TCP host ignores post", "3", true, QString("post"), "tcp" },
        { "TCP host ignores get", "1", true, QString("get"), "tcp" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigConsts::setApiVersion(c.apiVersion);
        setCurrentHost(c.tcpHost ? host->tcpBase() : host->httpBase());
        // Done after both the version and the host are set, because the path chosen below follows
        // the flavour; a stale flavour from the previous row would pick the wrong path.
        recomputeApiFlavour();
        ApiRequestOptions o;
        o.protocol = c.protocol;
        // The caller's "lang" collides with a common parameter on purpose. Put into a query
        // unescaped, the other value would fall apart into q=a, b=c and a fragment d.
        o.params = QJsonObject { { "lang", "x" }, { "q", "a&b=c#d" } };
        const QString path = pickApiPath("/light/dispatch/v2?cmd=thing", "api/v3/thing");
        const QJsonObject reply = run(path, o);
        ASSERT_TRUE(reply.contains("data")) << QJsonDocument(reply).toJson().constData();
        const FakeRequest r = last();
        EXPECT_EQ(r.transport, QLatin1String(c.transport));
        EXPECT_TRUE(r.signValid);
        const QJsonObject p = r.params;
        EXPECT_EQ(p.value("q").toString(), "a&b=c#d") << "a value cannot add or cut parameters";
        EXPECT_EQ(p.value("lang").toString(), "en") << "the common lang wins";
        EXPECT_EQ(p.value("platform").toString(), "macos");
        EXPECT_EQ(p.value("device").toString(), "dev-1");
        EXPECT_EQ(p.value("channel").toString(), "web");
        EXPECT_EQ(p.value("app").toString(), AppValues::appId());
        EXPECT_EQ(p.value("u").toString(), "u1");
        EXPECT_EQ(p.value("sc").toString(), "s&c=1");
        EXPECT_FALSE(p.contains("missing"));
        // The legacy path carries its command in its own query, so cmd=thing must survive next to
        // the added parameters, for POST as well as GET. The version 1 row on the TCP host is left
        // out of this check.
        if (QLatin1String(c.apiVersion) == QLatin1String("1") && !c.tcpHost)
            EXPECT_EQ(r.cmd, "thing");
        if (r.transport == QLatin1String("tcp"))
            EXPECT_EQ(r.domain, "127.0.0.1");
    }
}

// Pins the exact query text: the caller's parameters first, then the common ones, the install link
// values, the timestamp and last the signature. The signature is checked against what arrived, so
// encoding and signing have to agree.
TEST_F(ApiServiceTest, GetQueryOrderAndSignatureCoverTheTextSent)
{
    host->handle("/api/v3/q", echo);
    ConfigConsts::set("req_append_clipboard_data", "u");
    AppValues::setInstallLinkParams({ { "u", "x y" } });
    ApiRequestOptions o;
    o.protocol = "get";
    // QJsonObject keeps its keys sorted, so "a" is sent before "b" although "b" is written first
    // here.
    o.params = QJsonObject { { "b", "1/2" }, { "a", QString::fromUtf8("中") } };
    ASSERT_TRUE(run("/api/v3/q", o).contains("data"));
    const FakeRequest r = last();
    QStringList keys;
    for (const auto &item : QUrlQuery(QUrl(r.target).query()).queryItems())
        keys << item.first;
    EXPECT_EQ(keys,
        (QStringList {
            "a", "b", "app", "version", "lang", "platform", "device", "channel", "u", "timestamp", "sign" }));
    // The character is three bytes in UTF-8, E4 B8 AD, and these are escaped one by one. The slash
    // inside a value becomes %2F, and below a space becomes %20 and not a plus sign.
    EXPECT_TRUE(r.target.startsWith("/api/v3/q?a=%E4%B8%AD&b=1%2F2&")) << r.target.toStdString();
    EXPECT_TRUE(r.target.contains("&u=x%20y&timestamp=")) << r.target.toStdString();
    EXPECT_TRUE(r.signValid);
}

TEST_F(ApiServiceTest, GetValuesWithUriDelimitersArriveIntactAndSigned)
{
    host->handle("/api/v3/q", echo);
    // These values break in different ways if the escaping is incomplete: a bare "%41" would
    // arrive as "A", a bare "+" may be read as a space, "#" would cut the query off and "&" would
    // start a new parameter.
    const char *values[] = { "!*'()", "~-._", "a+b c", "100%", "%41", "[x]@:;,$", "?/#&=", "\"<>\\^`{|}" };
    for (const char *value : values) {
        SCOPED_TRACE(value);
        ApiRequestOptions o;
        o.protocol = "get";
        // Leaves just the value, the timestamp and the signature, which makes the size check of 3
        // exact. Install link values would still be added without common parameters, but this test
        // names none.
        o.addCommonParams = false;
        o.params = QJsonObject { { "v", QString::fromLatin1(value) } };
        ASSERT_TRUE(run("/api/v3/q", o).contains("data"));
        const FakeRequest r = last();
        EXPECT_EQ(r.params.value("v").toString(), QLatin1String(value));
        EXPECT_EQ(r.params.size(), 3) << "v, timestamp and sign only";
        EXPECT_TRUE(r.signValid) << r.target.toStdString();
    }
}

// An empty map and no map are different inputs. The empty map still adds "?" or, after an existing
// query, "&"; without a map the path is sent as it is. When signed, the timestamp brings its own
// "&", which gives "?&timestamp=".
TEST_F(ApiServiceTest, EmptyParamsMapStillAddsItsSeparator)
{
    host->handle("/api/v3/q", echo);
    host->handle("/light/dispatch/v2?cmd=q", echo);
    struct Case
    {
        const char *name;
        const char *path;
        std::optional<QJsonObject> params;
        bool sign;
        const char *target; // the whole target, or its start when signed
    };
    const Case cases[] = {
        { "empty map, unsigned", "/api/v3/q", QJsonObject {}, false, "/api/v3/q?" },
        { "empty map on a path with a query", "/light/dispatch/v2?cmd=q", QJsonObject {}, false,
            "/light/dispatch/v2?cmd=q&" },
        { "empty map, signed", "/api/v3/q", QJsonObject {}, true, "/api/v3/q?&timestamp=" },
        { "no map at all", "/api/v3/q", std::nullopt, false, "/api/v3/q" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApiRequestOptions o;
        o.protocol = "get";
        o.addCommonParams = false;
        o.sign = c.sign;
        o.params = c.params;
        ASSERT_TRUE(run(c.path, o).contains("data"));
        // The timestamp and signature vary from run to run, so a signed target is compared by its
        // start and the signature is verified on its own.
        if (c.sign) {
            EXPECT_TRUE(last().target.startsWith(QLatin1String(c.target))) << last().target.toStdString();
            EXPECT_TRUE(last().signValid);
        } else {
            EXPECT_EQ(last().target.toStdString(), c.target);
        }
    }
    // The separator comes from these helpers: for an empty map they return it alone instead of an
    // empty string.
    EXPECT_EQ(queryStringOf(QJsonObject {}, "&"), "&");
    EXPECT_EQ(encodedQueryOf(QJsonObject {}, "?"), "?");
}

TEST_F(ApiServiceTest, PagesOfOtherSitesAlsoGetTheNamedInstallLinkValues)
{
    // A page fetched this way carries no signature, as the exact targets below show, so the
    // signature check is turned off for this path.
    host->handle("/page.html", [](const FakeRequest &) { return FakeReply::text("<html>x</html>"); },
        { .checkSign = false });
    ConfigConsts::set("req_append_clipboard_data", "u|sc");
    AppValues::setInstallLinkParams({ { "u", "u1" }, { "sc", "s&c" } });
    // The same server under another host name: the text no longer matches the active host's base,
    // so the client has to treat the URL as a foreign site.
    const QString url = host->httpBase().replace("127.0.0.1", "localhost") + "/page.html";
    const QJsonObject reply = QCoro::waitFor(api.get(url, false, false, true));
    EXPECT_EQ(reply.value("data").toString(), "<html>x</html>");
    EXPECT_EQ(last().target.toStdString(), "/page.html?u=u1&sc=s%26c");
    // A URL that already has a query is continued with "&", and its own parameter stays in front.
    QCoro::waitFor(api.get(url + "?a=1", false, false, true));
    EXPECT_EQ(last().target.toStdString(), "/page.html?a=1&u=u1&sc=s%26c");

    // With no names configured the target has no trailing "?" either, unlike an API request with
    // an empty parameter map.
    ConfigConsts::set("req_append_clipboard_data", "");
    QCoro::waitFor(api.get(url, false, false, true));
    EXPECT_EQ(last().target.toStdString(), "/page.html") << "nothing named, nothing added";
    ConfigConsts::set("req_append_clipboard_data", "u|sc");

    // Install link values do not belong to the common parameters: switching the common ones off
    // removes "app" but keeps "u".
    ApiRequestOptions o;
    o.addCommonParams = false;
    host->handle("/api/v3/bare", echo);
    ASSERT_TRUE(run("/api/v3/bare", o).contains("data"));
    EXPECT_EQ(last().params.value("u").toString(), "u1") << "API requests keep them without common params";
    EXPECT_FALSE(last().params.contains("app"));
}

// The fake host plays the proxy here. The second request, sent by the same client without a rule,
// must fail to connect, which shows that the rule belongs to its request and does not stay on the
// client.
TEST_F(ApiServiceTest, ProxyRuleRoutesOneRequestThroughTheGivenProxy)
{
    host->handle(
        "/via-proxy", [](const FakeRequest &) { return FakeReply::text("proxied"); }, { .checkSign = false });
    ApiGetOptions o;
    o.proxyRule = QStringLiteral("PROXY 127.0.0.1:%1").arg(host->httpPort());
    o.timeout = 2s;
    // Nothing listens on port 1: only the proxy can answer.
    const QJsonObject reply = QCoro::waitFor(api.get("http://127.0.0.1:1/via-proxy", false, false, true, o));
    EXPECT_EQ(reply.value("data").toString(), "proxied");
    // A client sends the whole URL in the request line to an HTTP proxy, but just the path to an
    // ordinary server, so this form proves the way the request took.
    EXPECT_TRUE(last().target.startsWith("http://127.0.0.1:1/")) << last().target.toStdString();

    ApiGetOptions direct;
    direct.timeout = 2s;
    EXPECT_EQ(errorCode(QCoro::waitFor(api.get("http://127.0.0.1:1/via-proxy", false, false, true, direct))),
        "7400")
        << "other requests keep going direct";
}

// A ping takes its host as an argument instead of using the current one. Version 3 posts to the v3
// path and version 1 gets the legacy link path, in both cases signed; the v3 one is checked to
// carry no "app" parameter.
TEST_F(ApiServiceTest, PingUsesTheExplicitHostAndPathOfItsFlavour)
{
    const QJsonValue data = QCoro::waitFor(api.ping(host->httpBase()));
    EXPECT_EQ(data.toObject().value("mark").toString(), "korv-api");
    EXPECT_EQ(last().target.section('?', 0, 0), "/api/v3/ping");
    EXPECT_EQ(last().transport, "post");
    EXPECT_FALSE(last().params.contains("app"));
    EXPECT_TRUE(last().signValid);

    ConfigConsts::setApiVersion("1");
    QCoro::waitFor(api.ping(host->httpBase()));
    EXPECT_EQ(last().path, "/light/link");
    EXPECT_EQ(last().transport, "get");
    EXPECT_TRUE(last().signValid);

    // Version 1 is still set at this point, yet the v3 path is used: for a ping over TCP the base
    // decides, not the version.
    QCoro::waitFor(api.ping(host->tcpBase()));
    EXPECT_EQ(last().transport, "tcp");
    EXPECT_EQ(last().path, "/api/v3/ping");

    // The exchange itself succeeds; it is the content of the body that makes the ping raise. With
    // just a reason given, that text serves as both message and reason.
    host->handle("/api/v3/ping", [](const FakeRequest &) {
        return FakeReply::json(QJsonObject { { "ok", "fail" }, { "reason", "down" } });
    });
    ConfigConsts::setApiVersion("3");
    // Caught inside a task: an exception must not cross QCoro::waitFor.
    const auto failure = QCoro::waitFor([this]() -> QCoro::Task<std::optional<QPair<QString, QString>>> {
        try {
            co_await api.ping(host->httpBase());
        } catch (const ApiException &e) {
            co_return QPair<QString, QString> { e.message(), e.reason().value_or(QString()) };
        }
        co_return std::nullopt;
    }());
    ASSERT_TRUE(failure.has_value()) << "a failing ping raises";
    EXPECT_EQ(failure->first, "down");
    EXPECT_EQ(failure->second, "down");
}

// Covers how status and body become a reply map. A good status puts the decoded body under "data"
// unless the body has that key itself; an error status gives an "error" entry and keeps the status
// in "rawResponse".
TEST_F(ApiServiceTest, ReplyPolicy)
{
    struct Case
    {
        const char *name;
        FakeReply reply;
        QJsonObject expectedData; // when no error
        int errorStatus; // 0: success expected
        const char *errorReason;
    };
    // Broken JSON with a good status is not an error: "{oops" comes back as text. An empty body
    // becomes an empty object, not an empty string. The 500 row has no body to take a reason from,
    // so the standard phrase for the status is used.
    const Case cases[] = {
        { "empty body", FakeReply::text(""), QJsonObject { { "data", QJsonObject {} } }, 0, nullptr },
        { "plain text", FakeReply::text("OK"), QJsonObject { { "data", "OK" } }, 0, nullptr },
        { "broken JSON", FakeReply::text("{oops"), QJsonObject { { "data", "{oops" } }, 0, nullptr },
        { "wrapped", FakeReply::json(QJsonObject { { "status", "ok" } }),
            QJsonObject { { "data", QJsonObject { { "status", "ok" } } } }, 0, nullptr },
        { "own data key", FakeReply::json(QJsonObject { { "data", 5 } }), QJsonObject { { "data", 5 } }, 0,
            nullptr },
        { "404 with its own reason", FakeReply::json(QJsonObject { { "reason", "nope" } }, 404), {}, 404,
            "nope" },
        { "500 without body", FakeReply::text("", 500), {}, 500, "Internal Server Error" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Registering the path again replaces the previous row's handler. The lambda holds its own
        // copy of the reply, so it does not depend on the loop variable.
        host->handle("/api/v3/policy", [reply = c.reply](const FakeRequest &) { return reply; });
        const QJsonObject out = run("/api/v3/policy");
        if (!c.errorStatus) {
            EXPECT_EQ(out, c.expectedData);
            continue;
        }
        const QJsonObject error = out.value("error").toObject();
        EXPECT_EQ(error.value("code").toInt(), c.errorStatus);
        EXPECT_EQ(error.value("reason").toString(), QLatin1String(c.errorReason));
        EXPECT_FALSE(error.value("message").toString().isEmpty());
        EXPECT_EQ(out.value("rawResponse").toObject().value("status").toInt(), c.errorStatus);
    }

    // An "error" object sent by the server counts as a failure even with status 200. It is not
    // rebuilt, so it has no code or message added; the status can be read from "rawResponse".
    host->handle("/api/v3/policy", [](const FakeRequest &) {
        return FakeReply::json(QJsonObject { { "error", QJsonObject { { "x", 1 } } } });
    });
    const QJsonObject serverError = run("/api/v3/policy");
    EXPECT_EQ(serverError.value("error").toObject(), (QJsonObject { { "x", 1 } }))
        << "passed through unchanged";
    EXPECT_EQ(serverError.value("rawResponse").toObject().value("status").toInt(), 200);
}

// The limit is one request and three retries. Three faults leave the fourth try to succeed; four
// faults use up every try, and the 503 is then handed to the caller without a fifth request.
TEST_F(ApiServiceTest, Retries503ThreeTimesWithGrowingWaits)
{
    host->handle("/api/v3/busy", echo);
    host->addFault(FakeFault::httpStatus(503, "{}").count(3).onPath("/api/v3/busy"));
    EXPECT_TRUE(run("/api/v3/busy").contains("data")) << "the fourth try answers";
    EXPECT_EQ(host->requestsTo("/api/v3/busy").size(), 4);

    // Drops the four requests of the first half so that the count below starts from zero.
    host->clearRequests();
    // Makes the waits long enough to measure. They add up to 475 ms, and less 5 % in integer
    // arithmetic the lower bound is 451 ms.
    api.setRetryBaseDelay(100ms);
    host->addFault(FakeFault::httpStatus(503, "{}").count(4).onPath("/api/v3/busy"));
    QElapsedTimer clock;
    clock.start();
    const QJsonObject out = run("/api/v3/busy");
    // Waits of 100, 150 and 225 ms; event-loop timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), (100 + 150 + 225) * 95 / 100);
    EXPECT_EQ(out.value("error").toObject().value("code").toInt(), 503);
    EXPECT_EQ(host->requestsTo("/api/v3/busy").size(), 4);
}

TEST_F(ApiServiceTest, ReplyFromAHostThatLeftThePlayIsRefused)
{
    host->handle("/api/v3/move", [](const FakeRequest &r) {
        // Emptying the list inside the handler makes the host leave while its request is still in
        // flight, so a perfectly good answer reaches a client that must no longer accept it.
        activeHosts().clear();
        return echo(r);
    });
    for (const QString &base : { host->httpBase(), host->tcpBase() }) {
        SCOPED_TRACE(base.toStdString());
        // Refilled in each round, since the handler emptied the list during the previous one.
        activeHosts() = { base };
        setCurrentHost(base);
        const QJsonObject out = run("/api/v3/move");
        EXPECT_EQ(errorCode(out), "9500");
        EXPECT_EQ(out.value("error").toObject().value("reason").toString(), "Host changed");
    }
}

// Each way of failing has to give its own code: 9408 for a time-out over HTTP, 6004 over TCP, 9502
// for a failed TLS handshake, 7400 for a refused connection. The unparsable host comes back with
// the "error_" prefix in the code.
TEST_F(ApiServiceTest, TransportFailuresBecomeCodedErrors)
{
    // A second host with a probe record and a place in the active list, so that the first time-out
    // finds another TCP base to switch to.
    FakeHost *other = fake.addHost();
    probeResults().set(other->tcpBase(), ProbeRecord { QDateTime::currentDateTimeUtc(), 5, 1, "korv" });
    activeHosts() << other->tcpBase();
    // Answers a TLS hello with plain text.
    QTcpServer notTls;
    ASSERT_TRUE(notTls.listen(QHostAddress::LocalHost, 0));
    // disconnectFromHost closes after the pending bytes are written, so the client does receive
    // the plain text in place of a handshake.
    QObject::connect(&notTls, &QTcpServer::newConnection, &notTls, [&notTls] {
        while (QTcpSocket *s = notTls.nextPendingConnection()) {
            s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            s->disconnectFromHost();
        }
    });
    const QString httpsOnPlainPort = QStringLiteral("https://127.0.0.1:%1").arg(notTls.serverPort());

    struct Case
    {
        const char *name;
        QString base;
        std::optional<FakeFault> fault;
        const char *code;
        // Short only where the time-out is the point: a loaded machine must
        // not turn the other failures into time-outs.
        std::chrono::milliseconds timeout;
    };
    // The fault has no count, so it stays for the whole test: the HTTP row, the TCP row and the
    // repeated time-out after the loop depend on it.
    host->addFault(FakeFault::hang().onPath("/api/v3/hang"));
    // The HTTP time-out has to stay the first row. Just the first time-out switches the host, and
    // that one-time mark is reset in SetUp; a time-out placed before it could use the switch up.
    const Case cases[] = {
        { "request time limit (first one switches to the fastest TCP host)", host->httpBase(), std::nullopt,
            "9408", 200ms },
        { "TCP time-out", host->tcpBase(), std::nullopt, "6004", 200ms },
        { "TLS against a plain port", httpsOnPlainPort, std::nullopt, "9502", 10s },
        { "refused", "http://127.0.0.1:1", std::nullopt, "7400", 10s },
        { "unparsable host", "http://exa mple", std::nullopt, "error_9500", 10s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        activeHosts() << c.base;
        // Set anew for each row, because the first row leaves the current host on the other
        // server's TCP base.
        setCurrentHost(c.base);
        ApiRequestOptions o;
        o.timeout = c.timeout;
        const QJsonObject out = run("/api/v3/hang", o);
        EXPECT_EQ(errorCode(out), QLatin1String(c.code)) << QJsonDocument(out).toJson().constData();
        if (QLatin1String(c.code) == QLatin1String("9408")) {
            EXPECT_TRUE(preferTcpHosts());
            EXPECT_EQ(currentApiHost(), other->tcpBase());
        }
    }
    // Later time-outs keep the host.
    setCurrentHost(host->httpBase());
    // The same failure as in the first row with the same code, but the switch has been used, so
    // the current host must stay where it was put.
    ApiRequestOptions o;
    o.timeout = 100ms;
    EXPECT_EQ(errorCode(run("/api/v3/hang", o)), "9408");
    EXPECT_EQ(currentApiHost(), host->httpBase());
}

// The error has two readers with different rights: the caller gets a short quotation of the bad
// reply, while the analytics event carries the placeholder "[reply]" and nothing of the content.
TEST_F(ApiServiceTest, MalformedTcpReplyIsQuotedShortAndKeptOutOfAnalytics)
{
    setCurrentHost(host->tcpBase());
    recomputeApiFlavour();
    // Only the request's own events (the host switch logs one too).
    analytics->events.clear();
    // Not JSON, a token at its start and megabytes after it.
    host->addFault(FakeFault::raw("token=SECRET-7f3a; " + QByteArray(3 * 1024 * 1024, 'z')).count(1));
    // More than three million bytes have to arrive before the reply can be judged, so the limit is
    // generous; a time-out would give 6004 instead of 6007.
    ApiRequestOptions o;
    o.timeout = 20s;
    const QJsonObject error = run("/api/v3/user/get", o).value("error").toObject();
    ASSERT_EQ(error.value("error_code").toString(), "6007")
        << QJsonDocument(error).toJson().left(300).constData();
    // The reply is quoted in three places of the error, and the length limit has to hold in each
    // of them, not just in the reason.
    for (const QString &text : { error.value("reason").toString(), error.value("message").toString(),
             error.value("raw").toObject().value("text").toString() }) {
        EXPECT_LT(text.size(), 1000) << text.left(300).toStdString();
    }
    EXPECT_TRUE(error.value("reason").toString().contains("token=SECRET-7f3a; zzz"))
        << "the reply is still quoted for whoever reads the error";
    ASSERT_EQ(events().size(), 1);
    const QByteArray event = QJsonDocument(events()[0].second).toJson();
    EXPECT_FALSE(event.contains("SECRET")) << event.constData();
    EXPECT_FALSE(event.contains("zzz")) << event.constData();
    EXPECT_TRUE(events()[0].second.value("reason").toString().contains("[reply]")) << event.constData();
}

// errorToMap does two jobs in one call: it builds the map for the caller and logs one analytics
// event. A row gives the exception and URL, and the expected code, event name, host and path.
TEST_F(ApiServiceTest, ErrorMapCodesAndReports)
{
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        const char *url;
        const char *code;
        const char *event;
        const char *host;
        // A null path means that the event must not have a "url" parameter at all.
        const char *path;
    };
    // Codes come from the exception: a client failure is 7400, or 7408 if its text says it timed
    // out; a KORVException brings its own code or falls back to 6000; other types give 9500. In
    // the host the default port 80 is dropped while 8443 stays. Of a query just the legacy "cmd"
    // is kept, and a failed legacy ping is logged as "invalid_domain".
    const Case cases[] = {
        { "client failure", std::make_exception_ptr(ApiFailure::httpClient("Connection refused")),
            "https://h.test:8443/api/v3/x?token=secret", "7400", "error_app_api", "https://h.test:8443",
            "/api/v3/x" },
        { "client time-out text", std::make_exception_ptr(ApiFailure::httpClient("Connection timed out")),
            "https://h.test/light/dispatch/v2?cmd=status&token=secret", "7408", "error_app_api",
            "https://h.test", "/light/dispatch/v2?cmd=status" },
        { "legacy ping", std::make_exception_ptr(ApiFailure::tls("Handshake error")),
            "http://h.test:80/light/link", "9502", "invalid_domain", "http://h.test", nullptr },
        { "TCP code",
            std::make_exception_ptr(KORVException(QJsonObject { { "code", "6004" }, { "message", "m" } })),
            "tcp://h.test:637/api/v3/x", "6004", "error_app_api", "tcp://h.test:637", "/api/v3/x" },
        { "TCP without code", std::make_exception_ptr(KORVException(QJsonObject { { "message", "m" } })),
            "tcp://h.test:637/api/v3/x", "6000", "error_app_api", "tcp://h.test:637", "/api/v3/x" },
        { "anything else", std::make_exception_ptr(std::runtime_error("boom")), "https://h.test/api/v3/x",
            "9500", "error_app_api", "https://h.test", "/api/v3/x" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the count below: with the previous row's event still there, it could not show
        // that this call logged exactly one.
        analytics->events.clear();
        const QJsonObject error = errorToMap(&api, c.error, QUrl(c.url)).value("error").toObject();
        EXPECT_EQ(error.value("error_code").toString(), QLatin1String(c.code));
        EXPECT_FALSE(error.value("message").toString().isEmpty());
        EXPECT_TRUE(error.value("raw").isObject());
        ASSERT_EQ(events().size(), 1);
        EXPECT_EQ(events()[0].first, QLatin1String(c.event));
        const QJsonObject p = events()[0].second;
        EXPECT_EQ(p.value("host").toString(), QLatin1String(c.host));
        EXPECT_EQ(p.value("code").toString(), QStringLiteral("error_") + c.code);
        EXPECT_EQ(p.contains("url"), c.path != nullptr);
        if (c.path)
            EXPECT_EQ(p.value("url").toString(), QLatin1String(c.path));
        EXPECT_FALSE(QJsonDocument(p).toJson().contains("secret")) << "queries never reach analytics";
    }
}

// The caller's reason keeps the name of the exception type in front, while analytics gets the bare
// text. The shown message is looked up by code, so 6004 leads to the translation key "error_6004".
TEST_F(ApiServiceTest, ErrorMapReasonIsTheExceptionsTextForm)
{
    const QUrl url("tcp://h.test:637/api/v3/x");
    const QJsonObject korv = errorToMap(&api,
        std::make_exception_ptr(KORVException(QJsonObject {
            { "message", "Connection timeout" }, { "code", "6004" }, { "type", "TimeoutException" } })),
        url)
                                 .value("error")
                                 .toObject();
    EXPECT_EQ(korv.value("reason").toString(), "KORVException: Connection timeout");
    EXPECT_EQ(korv.value("message").toString(), translated("error_6004"));
    EXPECT_TRUE(korv.value("message").toString().contains("6004"));
    ASSERT_FALSE(events().isEmpty());
    EXPECT_EQ(events().last().second.value("reason").toString(), "Connection timeout")
        << "analytics drops the type prefix";

    // Without a code of its own an ApiException is reported as 9500, and its text form joins both
    // parts as "reason -> message".
    const QJsonObject api_ = errorToMap(&api,
        std::make_exception_ptr(ApiException(QJsonObject { { "message", "Shown" }, { "reason", "why" } })),
        url)
                                 .value("error")
                                 .toObject();
    EXPECT_EQ(api_.value("reason").toString(), "ApiException: why -> Shown");
    EXPECT_EQ(api_.value("error_code").toString(), "9500");
}

// The type prefix and the trailing uri part are cut off, and the token in the query goes with
// them. A host name inside the text is replaced by "HOST", so the rest of the sentence stays
// readable.
TEST_F(ApiServiceTest, ReasonTextLosesUrlAndHost)
{
    const QUrl url("https://h.test:8443/api/v3/x?token=secret");
    EXPECT_EQ(reportReasonOf(
                  "ClientException: Connection refused, uri=" + url.toString(QUrl::FullyEncoded), url, false),
        "Connection refused");
    EXPECT_EQ(reportReasonOf("Failed host lookup: h.test", url, true), "Failed host lookup: HOST");
}

TEST_F(ApiServiceTest, EndpointGetsDataOrRaisesOverEveryTransport)
{
    using Result = std::variant<QHash<QString, QString>, QString>;
    // Turns the outcome into a value: index 0 holds the translations, index 1 the text of the
    // exception. The task catches the exception itself because it must not leave through waitFor.
    const auto fetch = [this](const char *lang) {
        // The lambda is a temporary that lives to the end of this statement. waitFor finishes the
        // coroutine within it, so the captures remain valid; a task that was stored and awaited
        // later would lose them.
        return QCoro::waitFor([this, lang]() -> QCoro::Task<Result> {
            try {
                co_return co_await fetchTranslations(api, QString::fromLatin1(lang), 2s);
            } catch (const ApiException &e) {
                co_return e.text();
            }
        }());
    };
    struct Case
    {
        const char *name;
        bool tcp;
        const char *apiVersion;
        const char *path;
    };
    const Case cases[] = { { "POST", false, "3", "/api/v3/translations" },
        { "legacy GET", false, "1", "/api/all/translation" }, { "TCP", true, "3", "/api/v3/translations" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigConsts::setApiVersion(c.apiVersion);
        setCurrentHost(c.tcp ? host->tcpBase() : host->httpBase());
        recomputeApiFlavour();
        const Result r = fetch("zh_hans");
        // Checked before the value is read, since std::get throws on the wrong alternative. The
        // streamed text is evaluated just when the assertion fails, and then the variant does hold
        // the string.
        ASSERT_TRUE(r.index() == 0) << std::get<QString>(r).toStdString();
        EXPECT_EQ(std::get<0>(r).value("home_connect"), QString::fromUtf8("一键连接"));
        EXPECT_EQ(last().path, QLatin1String(c.path));
        EXPECT_TRUE(last().signValid);
    }
    ConfigConsts::setApiVersion("3");
    setCurrentHost(host->httpBase());
    recomputeApiFlavour();
    // One fault is enough because a 500 is not repeated, unlike a 503: a second try would get the
    // normal answer and the fetch would succeed.
    host->addFault(FakeFault::httpStatus(500, "{\"reason\":\"broken\"}").count(1));
    const Result failed = fetch("en");
    ASSERT_TRUE(std::holds_alternative<QString>(failed));
    EXPECT_TRUE(std::get<QString>(failed).startsWith("ApiException: broken -> "))
        << std::get<1>(failed).toStdString();
}

// A loaded language is not fetched again until the server reports a newer time for its
// translations. A failed reload returns its error text and leaves the texts loaded earlier in
// place.
TEST_F(ApiServiceTest, RemoteTranslationsLoadOncePerLanguageUntilTheServerSaysOtherwise)
{
    setAppContextReady(true);
    LocaleModel model(nullptr, nullptr, "en_US");
    EXPECT_EQ(QCoro::waitFor(loadRemoteTranslations(model, api, "zh_hans")), std::nullopt);
    EXPECT_EQ(model.translations("zh_hans").value("home_connect"), QString::fromUtf8("一键连接"));
    // Kept as the number to compare with: the second load must return without sending anything.
    const qsizetype sent = host->requestsTo("/api/v3/translations").size();
    EXPECT_EQ(sent, 1);
    QCoro::waitFor(loadRemoteTranslations(model, api, "zh_hans"));
    EXPECT_EQ(host->requestsTo("/api/v3/translations").size(), sent)
        << "fetched already, no newer server time";

    // This time lies far after the load just made, so the next call has to send a request. The
    // fault queued below then hits that request, and the failure reported proves that it was sent.
    api.setServerUpdateTimes(QJsonObject { { "translation", "2999-01-01T00:00:00Z" } });
    host->addFault(FakeFault::httpStatus(500, "{}").count(1));
    const std::optional<QString> failure = QCoro::waitFor(loadRemoteTranslations(model, api, "zh_hans"));
    EXPECT_TRUE(failure.has_value());
    EXPECT_FALSE(api.inFlight().value("translation")) << "a failed load clears its in-flight mark";
    EXPECT_EQ(model.translations("zh_hans").value("home_connect"), QString::fromUtf8("一键连接"));
}

TEST_F(ApiServiceTest, LargeJsonBodiesAreDecodedOffTheEventLoop)
{
    host->handle("/api/v3/big", echo);
    // The counter is not reset between tests, so the checks compare with its value at the start
    // instead of with a fixed number.
    const int before = httpWorkerDecodeCount();
    // Applies to one request: the first answer is large and decoded on the worker, while the
    // second is the short echo and must leave the counter as it is.
    host->addFault(FakeFault::huge(300000).count(1));
    const QJsonObject big = run("/api/v3/big");
    EXPECT_TRUE(big.value("data").isObject());
    EXPECT_EQ(httpWorkerDecodeCount(), before + 1);
    run("/api/v3/big");
    EXPECT_EQ(httpWorkerDecodeCount(), before + 1) << "small bodies stay inline";
}

// The kept body text is the text the map was decoded from: one decode per
// reply, on the worker for a large one.
TEST_F(ApiServiceTest, KeptBodyTextIsDecodedOnce)
{
    host->handle("/api/v3/kept", echo);
    struct Case
    {
        const char *name;
        qsizetype hugeBytes; // 0: a small reply
    };
    for (const Case &c : { Case { "small", 0 }, Case { "large", 300000 } }) {
        SCOPED_TRACE(c.name);
        if (c.hugeBytes)
            host->addFault(FakeFault::huge(c.hugeBytes).count(1));
        ApiRequestOptions o;
        o.keepBodyText = true;
        // Read anew in each round, so exactly one decode is expected per reply. Decoding the body
        // once for the map and again for the kept text would add two.
        const int before = httpBodyTextDecodeCount();
        const QJsonObject reply = run("/api/v3/kept", o);
        EXPECT_EQ(httpBodyTextDecodeCount(), before + 1);
        const QString text = reply.value(kApiBodyTextKey).toString();
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(reply.value("data").isObject());
        // Parsing the kept text again must give the same object as "data", which shows that
        // neither was shortened or changed on the way.
        EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(), reply.value("data").toObject())
            << "the text the map came from";
    }
}

// The service going ends its requests at once, whether an exchange hangs
// or a retry waits, so no wait outlives it.
TEST_F(ApiServiceTest, ServiceGoingEndsItsRequestsAtOnce)
{
    host->handle("/api/v3/slow", echo);
    // The two faults stop a request in different places: the hang leaves the exchange open, and
    // the 503, which has no count, sends the client into its wait before the next try.
    for (const FakeFault &fault : { FakeFault::hang(), FakeFault::httpStatus(503, "{}") }) {
        host->addFault(fault);
        // A service of its own and not the fixture's, because the test has to destroy it while a
        // request is running.
        auto service = std::make_unique<ApiService>();
        // Together with the time-out of five minutes below this rules out other endings: neither
        // the retry nor the time limit can come due during the test, so a reply must come from the
        // destruction.
        service->setRetryBaseDelay(std::chrono::minutes(1));
        std::optional<QJsonObject> reply;
        // The coroutine outlives this statement, so it takes the service and the result as
        // parameters, which are kept in its frame, and not as captures of a temporary lambda. Both
        // referenced objects must outlive the task's use of them.
        spawnGuarded([](ApiService &s, std::optional<QJsonObject> &out) -> QCoro::Task<> {
            ApiRequestOptions o;
            o.timeout = std::chrono::minutes(5);
            out = co_await s.request("/api/v3/slow", o);
        }(*service, reply));
        ASSERT_TRUE(waitUntil([&] { return !host->requests().isEmpty(); }, 5000));
        // The request has reached the server, but the 503 still has to travel back; the pause lets
        // the client take it and begin its retry wait.
        settle(50);
        ASSERT_FALSE(reply.has_value()) << "still in flight";
        // No event loop runs between this line and the check after it, so the reply must be
        // written while the destructor is running.
        service.reset();
        EXPECT_TRUE(reply.has_value()) << "ended with its service, not by a later event";
        // The faults have no count and would otherwise stay for the next round; the old requests
        // would make its wait for an arriving request end too early.
        host->clearFaults();
        host->clearRequests();
    }
}

// An exception made from an empty map still has a message to show, and its text form then leaves
// out the arrow because there is no reason to put before it.
TEST(ApiExceptionText, MessageAndReason)
{
    const ApiException full(QJsonObject { { "message", "Shown" }, { "reason", "why" } });
    EXPECT_EQ(full.text(), "ApiException: why -> Shown");
    const ApiException bare(QJsonObject {});
    EXPECT_FALSE(bare.message().isEmpty());
    EXPECT_EQ(bare.text(), "ApiException: " + bare.message());
}

// okDataOf returns the data when its status is "ok" and throws otherwise. An error map raises an
// ApiException with the shown message, while data with a failed status raises another kind of
// TracedException with the reason as its message.
TEST(ApiHelpers, EndpointConvention)
{
    struct Case
    {
        const char *name;
        QJsonObject reply;
        const char *thrown; // nullptr: data comes back
    };
    // JSON numbers are doubles, so a numeric reason must be written out in full: 1e15 becomes
    // 1000000000000000 and not a form with an exponent.
    const Case cases[] = {
        { "ok", QJsonObject { { "data", QJsonObject { { "status", "ok" }, { "v", 1 } } } }, nullptr },
        { "named reason",
            QJsonObject { { "data", QJsonObject { { "status", "fail" }, { "reason", "not time" } } } },
            "not time" },
        { "error map", QJsonObject { { "error", QJsonObject { { "message", "Shown" }, { "reason", "r" } } } },
            "Shown" },
        // No reason is an empty message (the error handler's own text), never "null".
        { "no reason", QJsonObject { { "data", QJsonObject { { "status", "fail" } } } }, "" },
        { "numeric reason",
            QJsonObject { { "data", QJsonObject { { "status", "fail" }, { "reason", 1e15 } } } },
            "1000000000000000" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QJsonObject data = okDataOf(c.reply);
            // Reached just when nothing was thrown, so it also catches a failing row that came
            // back as data.
            EXPECT_EQ(c.thrown, nullptr);
            EXPECT_EQ(data.value("v").toInt(), 1);
        } catch (const TracedException &e) {
            ASSERT_NE(c.thrown, nullptr);
            EXPECT_EQ(e.message(), QLatin1String(c.thrown));
            // Ties the type to the source: it is an ApiException exactly when the reply had an
            // "error" entry. Callers can tell a failed request from a refused one this way.
            EXPECT_EQ(dynamic_cast<const ApiException *>(&e) != nullptr, c.reply.contains("error"));
        }
    }
}

// Without an HTTP response the given map is wrapped under "data" as a success. With neither a
// response nor a map there is nothing to return, so the result is an error with code 500 and no
// "data".
TEST_F(ApiServiceTest, ReplyWithoutHttpResponseNeedsAReplyMap)
{
    EXPECT_EQ(api.handleResponse(QJsonObject { { "a", 1 } }, {}, true, std::nullopt),
        (QJsonObject { { "data", QJsonObject { { "a", 1 } } } }));
    const QJsonObject none = api.handleResponse(std::nullopt, {}, true, std::nullopt);
    EXPECT_EQ(none.value("error").toObject().value("code").toInt(), 500);
    EXPECT_EQ(none.value("error").toObject().value("reason").toString(), "Unknown error");
    EXPECT_FALSE(none.contains("data"));
}

TEST(ApiHelpers, UrlJoinHasOneSlashBetweenBaseAndPath)
{
    struct Case
    {
        QString base;
        QString path;
        QString joined;
    };
    const Case cases[] = {
        { "http://h", "/p", "http://h/p" },
        { "http://h/", "/p", "http://h/p" },
        { "http://h//", "/p/", "http://h/p/" },
        { "http://", "/p", "http:///p" },
        { "", "/p", "/p" },
        { "http://h/", "", "http://h/" },
        { "http://h/a", "?q=1", "http://h/a?q=1" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinUrl(c.base, c.path), c.joined) << c.base.toStdString() << " + " << c.path.toStdString();
}

TEST(ApiHelpers, PathChoiceAndBodyDecoding)
{
    // The legacy path is taken for version "1", or when there is no other path. If it is missing,
    // even version "1" falls back to the v3 path.
    EXPECT_EQ(pickApiPath("/light/a", "/api/v3/a", "1"), "/light/a");
    EXPECT_EQ(pickApiPath(std::nullopt, "/api/v3/a", "1"), "/api/v3/a");
    EXPECT_EQ(pickApiPath("/light/a", "/api/v3/a", "korv"), "/api/v3/a");
    EXPECT_EQ(pickApiPath("/light/a", std::nullopt, "3"), "/light/a");

    // An empty body gives no value at all, which is different from an empty object. Only a JSON
    // object is decoded as such; an array is valid JSON but is still kept as text under "data".
    EXPECT_EQ(decodeBody(""), std::nullopt);
    EXPECT_EQ(decodeBody("{\"a\":1}"), (QJsonObject { { "a", 1 } }));
    EXPECT_EQ(decodeBody("{bad"), (QJsonObject { { "data", "{bad" } }));
    EXPECT_EQ(decodeBody("[1]"), (QJsonObject { { "data", "[1]" } }));

    // A null value is written as the word "null" and its key is not dropped.
    EXPECT_EQ(queryStringOf(QJsonObject { { "a", 1 }, { "b", QJsonValue() } }, "?"), "?a=1&b=null");
    // Made for a complete address: the space and the non-ASCII letter are escaped, but an existing
    // "%41" is not escaped a second time and delimiters such as "?", "&" and "[" keep their
    // meaning.
    EXPECT_EQ(encodeFullUri("/a b/%41/ü?x=1&y=[]"), "/a%20b/%41/%C3%BC?x=1&y=[]");
}
} // namespace
