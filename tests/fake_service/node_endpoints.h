#pragma once

#include <QJsonArray>
#include <QJsonObject>

// The node list the fake hosts serve: all four tiers, a disabled node, an
// element without region and one that is not an object.
struct FakeNodes
{
    static QJsonArray defaultList();
    static void setList(const QJsonArray &list);
    // A reply whose "data"."status" is not "ok".
    static void setFailure(const QString &reason);
    static void reset();
    // The legacy list's reply served as this very text (keys in its order).
    static void setLegacyBody(const QByteArray &body);
    // The parameters of the last node-list request.
    static QJsonObject lastParams();
    static int requestCount();
    static int regionRequestCount();
};
