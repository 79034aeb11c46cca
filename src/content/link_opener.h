#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "platform/router.h"

// How a link is opened and reported.
struct LinkOptions
{
    // The view context for in-app navigation; none: the root navigator's.
    QPointer<Router> context;
    // The caller filled "{{name}}" already.
    bool placeholdersFilled = false;
    // Added to the analytics parameters (may replace "url").
    QVariantMap extraParams;
    // The analytics event; none: "launch_url"; "": no event.
    std::optional<QString> type;
    // Receives the launcher's own answer when the link went to it (the
    // result says only that it went), for a page that must not claim a
    // browser window that never opened.
    std::shared_ptr<std::optional<bool>> launcherAnswer;
};

// Launches the link outside the program when the platform can open it, else
// opens it (one leading "#" removed) as an in-app route without sending an
// unknown name back here. True only when the link went to the launcher.
// Never raises.
QCoro::Task<bool> openLink(std::optional<QString> link, LinkOptions options = {});
// Whether the platform's launcher can open the link. Never raises.
QCoro::Task<bool> canOpenLink(std::optional<QString> link, bool placeholdersFilled = false);
// Hands the link to the launcher and logs the event; the launcher's answer,
// false on any failure. Never raises.
QCoro::Task<bool> launchExternalLink(std::optional<QString> link, LinkOptions options = {});

// Fills the placeholders of a link. The session token goes only into https
// links to the API hosts or the official web site; any other link gets "".
// `extras` fill names of the caller's own.
QString fillLinkPlaceholders(const QString &link, const QVariantMap &extras = {});
// What analytics sees of a link: scheme, host, port suffix and path, never
// the query or the fragment.
QString linkAnalyticsUrl(const QUrl &url);

// Where links that stay in the program go: the shell's pages and actions by
// name, an unknown name dropped. The app registers it in the service
// registry; a link that finds none is reported as an escaped error.
class InAppRoutes
{
public:
    virtual ~InAppRoutes() = default;
    // context none: the root navigator's.
    virtual void open(Router *context, const QString &route) = 0;
};
