#pragma once

#include "api/api_exception.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QUrl>

#include <QCoroTask>

#include <optional>

// The HTTP side of the API client: how a body becomes a reply map (large ones
// on a worker), proxies, and what goes on the request line.

// Large replies are turned into text and decoded on a worker. With
// `keptText`, the text is also handed back there (made once either way).
QCoro::Task<std::optional<QJsonObject>> decodeReplyBody(
    QByteArray body, QByteArray contentType, QString *keptText = nullptr);
// "PROXY host:port" or anything else for none.
QNetworkProxy proxyOf(const QString &rule);

// The parts of an encoded URL text that go on the wire, byte for byte:
// "http://u@h:8/a/../b?q=%7e#f" gives authority "h:8" and target "/a/../b?q=%7e".
struct WireTarget
{
    QByteArray scheme;
    QByteArray authority; // without user information
    QByteArray target; // path and query; "/" when both are empty
};
WireTarget wireTargetOf(const QString &encodedUrl);
