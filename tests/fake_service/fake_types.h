#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// One request as a fake host received it.
struct FakeRequest
{
    QString transport; // "post", "get" (any other HTTP method: its name lower-cased) or "tcp"
    QString path; // without query
    QString target; // HTTP: the request target as sent ("/p?a=b"); TCP: the path
    QString cmd; // legacy "?cmd=" value (HTTP query, else the "cmd" parameter), or ""
    QJsonObject params; // JSON body, query pairs (decoded texts) or the TCP "data"
    QByteArray body; // raw HTTP body, or the unmasked TCP payload
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QString domain; // TCP "domain"
    qint64 timestamp = 0; // TCP request "timestamp"
    bool signPresent = false;
    bool signValid = false;
    quint16 port = 0; // the listening port that took it
};

// What a handler answers. For TCP only the body counts: it is masked and sent.
struct FakeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    // The handler's own delay: the reply, made on arrival, goes out this
    // much later.
    int delayMs = 0;

    static FakeReply json(const QJsonValue &value, int status = 200);
    static FakeReply text(const QByteArray &body, int status = 200,
        const QByteArray &contentType = "text/plain; charset=utf-8");
    // {"status": "ok"} followed by the given entries.
    static FakeReply ok(const QJsonObject &entries = {});
    // {"status": "fail", "reason": reason}, with an HTTP status.
    static FakeReply fail(const QString &reason, int status = 200);
};

using FakeHandler = std::function<FakeReply(const FakeRequest &)>;

struct FakeEndpointOptions
{
    // The request carries its own "sign" (made elsewhere), not the client's.
    bool checkSign = true;
};

// A scripted misbehaviour of a host. Matches every request unless narrowed by
// path or transport; runs `times` times (-1: for ever).
struct FakeFault
{
    enum class Kind {
        Delay, // answer normally after delayMs
        Hang, // read the request, never answer, keep the connection
        CloseEarly, // read the request, close without a byte
        Status, // HTTP status with body (TCP: the body, masked)
        Garbage, // these bytes exactly (never masked), then close
        Huge, // a valid JSON object of `size` bytes (TCP: masked)
        Raw, // this body as the reply (TCP: masked), status 200
        Reset, // these bytes exactly (never masked), then after delayMs a reset (RST), not a close
        Hold, // answer normally, but only once the test releases the held replies
    };
    Kind kind = Kind::Delay;
    int times = -1;
    QString path;
    QString transport;
    int delayMs = 0;
    int status = 200;
    QByteArray body;
    qsizetype size = 0;

    static FakeFault delay(int ms);
    static FakeFault hang();
    static FakeFault closeEarly();
    static FakeFault httpStatus(int status, const QByteArray &body = {});
    static FakeFault garbage(const QByteArray &bytes);
    static FakeFault huge(qsizetype size);
    static FakeFault raw(const QByteArray &body);
    static FakeFault reset(const QByteArray &firstBytes = {}, int afterMs = 0);
    static FakeFault hold();

    FakeFault &count(int n)
    {
        times = n;
        return *this;
    }
    FakeFault &onPath(const QString &p)
    {
        path = p;
        return *this;
    }
    FakeFault &onTransport(const QString &t)
    {
        transport = t;
        return *this;
    }
};

// Handlers shared by every fake host. Other files add theirs with a static
// FakeEndpointRegistration. Keys are paths ("/api/v3/ping") or legacy
// commands ("/light/dispatch/v2?cmd=signin").
class FakeEndpoints
{
public:
    struct Entry
    {
        FakeHandler handler;
        FakeEndpointOptions options;
    };
    static void add(const QString &key, FakeHandler handler, FakeEndpointOptions options = {});
    static const Entry *find(const QString &key);
    static QStringList keys();
};

struct FakeEndpointRegistration
{
    FakeEndpointRegistration(const QString &key, FakeHandler handler, FakeEndpointOptions options = {})
    {
        FakeEndpoints::add(key, std::move(handler), options);
    }
};

// Web links the fake's data set hands out (help pages, news, offers). Tests
// keep the fixed base; the executable points it at a host of its own that
// answers them, so every link opens a page.
QString fakeWebLink(const QString &path);
void setFakeWebBase(const QString &base);
