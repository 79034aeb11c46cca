#pragma once

#include "api/api_exception.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>

#include <QCoroTask>

#include <optional>

// The HTTP side of the API client: what a network failure is called, how a
// body becomes a reply map (large ones on a worker), and proxies.

QString describeNetworkError(QNetworkReply::NetworkError error);
ApiFailure failureOf(
    QNetworkReply::NetworkError error, bool tlsFailed, bool certificateExpired, const QUrl &url);
// Large replies are turned into text and decoded on a worker.
QCoro::Task<std::optional<QJsonObject>> decodeReplyBody(QByteArray body, QByteArray contentType);
// "PROXY host:port" or anything else for none.
QNetworkProxy proxyOf(const QString &rule);
