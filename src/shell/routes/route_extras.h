#pragma once

#include <QVariant>

// Turns a route extra into plain values that can be written out (typed
// values become maps tagged "__type"; callbacks are dropped) and back.
QVariant encodeRouteExtra(const QVariant &value);
QVariant decodeRouteExtra(const QVariant &value);

// The router's extra codec: stateless, one instance for the process.
struct RouteExtraCodec
{
    static QVariant encode(const QVariant &value) { return encodeRouteExtra(value); }
    static QVariant decode(const QVariant &value) { return decodeRouteExtra(value); }
};
