#pragma once

#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

// Callbacks that pages hand each other through the router's extra map. They
// live only in memory: the extra codec drops them.
using RouteTextCallback = std::function<void(const QString &)>;
using RoutePendingTextCallback = std::function<QCoro::Task<>(const std::optional<QString> &)>;

// A C++ route callback or a callable QML function.
bool isRouteCallback(const QVariant &value);
