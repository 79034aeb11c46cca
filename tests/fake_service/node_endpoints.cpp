/*
 * Serves the node list and the region data, each under a newer and a legacy path that share a
 * handler. List requests read one static state: a scripted failure comes first, then a scripted
 * legacy body, then the current list in the shape the path calls for. Region names and region
 * weights are fixed data, outside the reach of the setters.
 */
#include "tests/fake_service/node_endpoints.h"

#include "tests/fake_service/fake_types.h"

namespace {
struct Served
{
    // The initializer makes a fresh Served start with the default nodes, which is what lets
    // reset() restore them by plain assignment.
    QJsonArray list = FakeNodes::defaultList();
    QString failure;
    QByteArray legacyBody;
    QJsonObject lastParams;
    int requests = 0;
    int regionRequests = 0;
};

Served &served()
{
    static Served s;
    return s;
}

// One host text fills "id", "name" and "host", so two nodes with the same host would also share an
// id. The address is loopback for each node; only the port tells where it listens.
QJsonObject node(const char *mode, const char *region, const char *host, int port)
{
    return QJsonObject { { QStringLiteral("mode"), QLatin1String(mode) },
        { QStringLiteral("region"), QLatin1String(region) }, { QStringLiteral("id"), QLatin1String(host) },
        { QStringLiteral("name"), QLatin1String(host) }, { QStringLiteral("host"), QLatin1String(host) },
        { QStringLiteral("ip"), QStringLiteral("127.0.0.1") }, { QStringLiteral("port"), port } };
}

FakeReply nodeList(const FakeRequest &request, bool legacy)
{
    Served &s = served();
    ++s.requests;
    // Recorded before the failure check, so lastParams() and the count also cover refused
    // requests.
    s.lastParams = request.params;
    if (!s.failure.isEmpty())
        return FakeReply::fail(s.failure);
    // An empty legacyBody means none is set. Raw text is needed where key order matters, because
    // QJsonObject keeps its keys sorted and would lose the order given.
    if (legacy && !s.legacyBody.isEmpty())
        return FakeReply::text(s.legacyBody, 200, "application/json; charset=utf-8");
    if (legacy) {
        QJsonObject byRegion;
        // A missing "group" reads as an empty array, so the first round starts from nothing and
        // later ones append. Elements that aren't objects are carried along too. With an empty
        // list the key is never created and "node" is an empty object.
        for (const QJsonValue &element : s.list)
            byRegion[QStringLiteral("group")] = byRegion.value(QStringLiteral("group")).toArray() + element;
        return FakeReply::ok({ { QStringLiteral("node"), byRegion } });
    }
    return FakeReply::ok({ { QStringLiteral("node_list"), s.list } });
}

FakeReply regionNames(const FakeRequest &request)
{
    ++served().regionRequests;
    // An exact match, so "zh" alone gets the English names.
    const bool zh = request.params.value(QStringLiteral("lang")).toString() == QLatin1String("zh_hans");
    return FakeReply::json(zh ? QJsonObject { { QStringLiteral("jp"), QStringLiteral("日本") },
                               { QStringLiteral("us"), QStringLiteral("美国") },
                               { QStringLiteral("de"), QStringLiteral("德国") },
                               { QStringLiteral("sg"), QStringLiteral("新加坡") },
                               { QStringLiteral("tw"), QStringLiteral("台湾") },
                               { QStringLiteral("gb"), QStringLiteral("英国") } }
                              : QJsonObject { { QStringLiteral("jp"), QStringLiteral("Japan") },
                                  { QStringLiteral("us"), QStringLiteral("United States") },
                                  { QStringLiteral("de"), QStringLiteral("Germany") },
                                  { QStringLiteral("sg"), QStringLiteral("Singapore") },
                                  { QStringLiteral("tw"), QStringLiteral("Taiwan") },
                                  { QStringLiteral("gb"), QStringLiteral("United Kingdom") } });
}

// The weights come as a number, a numeric text and a text that is no number, and "sg" has no
// object at all, so a reader meets each form in one reply. Requests here aren't counted.
FakeReply regionMisc(const FakeRequest &)
{
    return FakeReply::json(
        QJsonObject { { QStringLiteral("jp"), QJsonObject { { QStringLiteral("weight"), 30 } } },
            { QStringLiteral("us"), QJsonObject { { QStringLiteral("weight"), QStringLiteral("20") } } },
            { QStringLiteral("de"), QJsonObject { { QStringLiteral("weight"), QStringLiteral("heavy") } } },
            { QStringLiteral("sg"), QStringLiteral("not an object") } });
}

const FakeEndpointRegistration v3Regions(QStringLiteral("/api/v3/node/region"), regionNames);
const FakeEndpointRegistration legacyRegions(QStringLiteral("/api/all/node_region"), regionNames);
const FakeEndpointRegistration v3Misc(QStringLiteral("/api/v3/node/region/miscellaneous"), regionMisc);
const FakeEndpointRegistration legacyMisc(QStringLiteral("/api/all/node_region/miscellaneous"), regionMisc);

// nodeList() takes a second argument that a handler doesn't have, so each lambda fixes the reply
// shape for its path.
const FakeEndpointRegistration v3Nodes(
    QStringLiteral("/api/v3/node/get"), [](const FakeRequest &r) { return nodeList(r, false); });
const FakeEndpointRegistration legacyNodes(
    QStringLiteral("/light/dispatch/v2?cmd=nodev2"), [](const FakeRequest &r) { return nodeList(r, true); });
} // namespace

QJsonArray FakeNodes::defaultList()
{
    // Built apart from the rest because node() has no status field.
    QJsonObject disabled = node("vip", "de", "de-1.nodes.test", 9601);
    disabled.insert(QStringLiteral("status"), QStringLiteral("offline"));
    // The last two elements bypass node(): one has only a mode and a host, the other is a bare
    // text.
    return QJsonArray { node("free", "us", "us-free.nodes.test", 9611),
        node("vip", "jp", "jp-1.nodes.test", 9612), node("vip", "us", "us-1.nodes.test", 9613),
        node("regular", "jp", "jp-r.nodes.test", 9614), node("free_signup", "sg", "sg-s.nodes.test", 9615),
        node("vip", "jp", "jp-2.nodes.test", 9616), disabled,
        QJsonObject { { QStringLiteral("mode"), QStringLiteral("vip") },
            { QStringLiteral("host"), QStringLiteral("nowhere.test") } },
        QStringLiteral("not a node") };
}

void FakeNodes::setList(const QJsonArray &list)
{
    served().list = list;
}

void FakeNodes::setFailure(const QString &reason)
{
    // An empty reason switches the failure off again, since nodeList() tests for emptiness.
    served().failure = reason;
}

void FakeNodes::setLegacyBody(const QByteArray &body)
{
    // Affects the legacy path only; the newer one goes on serving the list.
    served().legacyBody = body;
}

void FakeNodes::reset()
{
    served() = Served();
}

QJsonObject FakeNodes::lastParams()
{
    return served().lastParams;
}

int FakeNodes::requestCount()
{
    return served().requests;
}

int FakeNodes::regionRequestCount()
{
    // Counts region-name requests on both paths together.
    return served().regionRequests;
}
