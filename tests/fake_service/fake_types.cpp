/*
 * Builds the replies and faults that fake hosts act on, and keeps two pieces of process-wide
 * state: the table of shared handlers and the base of the web links. Each fault factory sets just
 * the fields its kind uses and leaves the rest at the defaults, so the result matches every
 * request without limit until count, onPath or onTransport narrows it. Handlers are found by exact
 * key.
 */
#include "tests/fake_service/fake_types.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

FakeReply FakeReply::json(const QJsonValue &value, int status)
{
    FakeReply r;
    r.status = status;
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // A QJsonDocument holds an object or an array at its top level, so a plain value is
        // wrapped in an array and the brackets are cut off again: 5 becomes [5] and then 5, and a
        // text keeps its quotes.
        const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        r.body = text.mid(1, text.size() - 2);
    }
    return r;
}

FakeReply FakeReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeReply FakeReply::ok(const QJsonObject &entries)
{
    QJsonObject o { { QStringLiteral("status"), QStringLiteral("ok") } };
    // An entry named "status" replaces the "ok" set above.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        o.insert(it.key(), it.value());
    return json(o);
}

FakeReply FakeReply::fail(const QString &reason, int status)
{
    return json(QJsonObject { { QStringLiteral("status"), QStringLiteral("fail") },
                    { QStringLiteral("reason"), reason } },
        status);
}

FakeFault FakeFault::delay(int ms)
{
    FakeFault f;
    f.kind = Kind::Delay;
    f.delayMs = ms;
    return f;
}

FakeFault FakeFault::hang()
{
    FakeFault f;
    f.kind = Kind::Hang;
    return f;
}

FakeFault FakeFault::hold()
{
    FakeFault f;
    f.kind = Kind::Hold;
    return f;
}

FakeFault FakeFault::closeEarly()
{
    FakeFault f;
    f.kind = Kind::CloseEarly;
    return f;
}

FakeFault FakeFault::httpStatus(int status, const QByteArray &body)
{
    FakeFault f;
    f.kind = Kind::Status;
    f.status = status;
    f.body = body;
    return f;
}

FakeFault FakeFault::garbage(const QByteArray &bytes)
{
    FakeFault f;
    f.kind = Kind::Garbage;
    f.body = bytes;
    return f;
}

FakeFault FakeFault::huge(qsizetype size)
{
    FakeFault f;
    f.kind = Kind::Huge;
    f.size = size;
    return f;
}

FakeFault FakeFault::raw(const QByteArray &body)
{
    FakeFault f;
    f.kind = Kind::Raw;
    f.body = body;
    return f;
}

FakeFault FakeFault::reset(const QByteArray &firstBytes, int afterMs)
{
    FakeFault f;
    f.kind = Kind::Reset;
    f.body = firstBytes;
    f.delayMs = afterMs;
    return f;
}

namespace {
QMap<QString, FakeEndpoints::Entry> &registry()
{
    static QMap<QString, FakeEndpoints::Entry> r;
    return r;
}
} // namespace

void FakeEndpoints::add(const QString &key, FakeHandler handler, FakeEndpointOptions options)
{
    // Adding a key again replaces its handler and options, so the last registration wins.
    registry().insert(key, Entry { std::move(handler), options });
}

const FakeEndpoints::Entry *FakeEndpoints::find(const QString &key)
{
    auto it = registry().constFind(key);
    // The pointer aims into the registry, not at a copy, so don't keep it across later changes to
    // the table.
    return it == registry().constEnd() ? nullptr : &it.value();
}

QStringList FakeEndpoints::keys()
{
    return registry().keys();
}

namespace {
QString &fakeWebBase()
{
    static QString base = QStringLiteral("http://127.0.0.1:9451");
    return base;
}
} // namespace

QString fakeWebLink(const QString &path)
{
    return fakeWebBase() + path;
}

void setFakeWebBase(const QString &base)
{
    // Links already built keep the old base, so set it before making data that calls fakeWebLink.
    fakeWebBase() = base;
}
