/*
 * Recognises callbacks by their exact stored type; a script value counts only while it is
 * callable, other values never.
 */
#include "shell/routes/route_callbacks.h"

#include <QJSValue>

bool isRouteCallback(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<RouteTextCallback>()
        || type == QMetaType::fromType<RoutePendingTextCallback>())
        return true;
    if (type == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().isCallable();
    return false;
}
