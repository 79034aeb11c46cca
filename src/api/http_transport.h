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
// The value of one parameter of a Content-Type ("charset"), read with the
// quoted-string rules (a ";" inside quotes is part of the value); the name is
// given in lower case; "" when absent.
QByteArray contentTypeParameter(QByteArrayView contentType, QByteArrayView name);
// "PROXY host:port" or anything else for none.
QNetworkProxy proxyOf(const QString &rule);

// The parts of a URL text that go on the wire: escapes and path segments
// stay as written, any other character outside the URI characters is
// percent-encoded and an international host is written in ACE form.
// "http://u@h:8/a/../b?q=%7e#f" gives authority "h:8" and target "/a/../b?q=%7e".
struct WireTarget
{
    QByteArray scheme;
    QByteArray authority; // without user information
    QByteArray target; // path and query; "/" when both are empty
};
WireTarget wireTargetOf(const QString &encodedUrl);
