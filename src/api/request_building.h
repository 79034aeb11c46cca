#pragma once

#include "api/api_exception.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// How a request is put together before a transport sends it: the URL, the
// common parameters and the body.

struct BuiltUrl
{
    QString base; // as configured (the host guard compares it)
    QString encodedPath; // path and query as sent, without the base
    QUrl url;

    // joinUrl(base, encodedPath).
    QString joined() const;
};

// Base and a path that starts with "/", with one "/" between them whatever
// the base ends with ("http://h/" + "/p" is "http://h/p"; a bare "://" keeps
// its slashes). A path without a leading "/" is appended as it is.
QString joinUrl(const QString &base, const QString &path);

// The base and the encoded path of a request; `query` is already encoded.
BuiltUrl buildUrl(const QString &path, const QString &query, bool useExplicitHost, const QString &host);
// Raises a format failure for text that is no URL.
QUrl parseUrl(const QString &text);
void addCommonParams(QJsonObject &map, const std::optional<QString> &lang);
// Body map of a POST or TCP request (the install-link values named by the
// configuration included); none when nothing at all goes in it.
std::optional<QJsonObject> bodyMap(const std::optional<QJsonObject> &params, bool addCommon, bool sign,
    const std::optional<QString> &lang, bool always);
// The reply map of a request that could not be built (malformed URL and the like).
QJsonObject buildingFailureMap(const ApiFailure &failure);
