#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class ApiService;

struct WebContentUrlOptions
{
    // The value is an HTML body: only the four attribute forms are rewritten.
    bool asHtml = false;
    // Links lead to the official web site; pictures pass false to come from
    // the API host's web-content proxy.
    bool preferOfficialSite = true;
};

// Server-relative addresses in web contents ("/x", "internal:x") made
// absolute against the API host in use and the official web domain, read at
// the moment of the call. A value that is not text comes back as its text
// form; absent stays absent.
std::optional<QString> resolveWebContentUrl(const QJsonValue &value, WebContentUrlOptions options = {});
QString resolveWebContentUrl(const QString &text, WebContentUrlOptions options = {});

inline const QString kWebContentsPath = QStringLiteral("/api/v3/web-contents");

struct WebContentsRequest
{
    QString language;
    QString contentType; // "ads", "faq", "top-sites", "tour"
    // "zh_hans" goes out as "zh-hans"; a 404 then asks once more as given.
    bool normaliseLanguage = true;
    std::optional<std::chrono::milliseconds> timeout;
};

// The items of one content type in one language, as the server sent them.
// Raises ApiException for a server error; a malformed success reply is an
// empty list.
QCoro::Task<QList<QJsonObject>> requestWebContents(ApiService &api, WebContentsRequest request);

// The items of content type `key` in `language` when its throttle
// (`interval`, the server's time respected) lets a load go out: the key is
// in flight meanwhile and marked fetched once answered. None when the
// throttle refused or the load failed; the caller keeps what it held.
QCoro::Task<std::optional<QList<QJsonObject>>> loadThrottledWebContents(QString key,
    std::chrono::milliseconds interval, std::optional<std::chrono::milliseconds> timeout, QString language);

// The entry equals the install channel or matches it as a wildcard pattern.
bool matchesInstallChannel(const QString &entry);
