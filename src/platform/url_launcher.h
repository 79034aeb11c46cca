#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <QCoroTask>

// Opens a link outside the program (browser, mail client, the app that owns
// a scheme). The desktop opener is installed by default; tests put a
// recording one in its place.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // True when the host took the link.
    virtual bool launch(const QUrl &url) = 0;
    // Whether the desktop names an application for "x-scheme-handler/<scheme>".
    // The desktop opener asks xdg-mime once per scheme; tests answer themselves.
    virtual QCoro::Task<bool> hasSchemeHandler(QString scheme);

    // Whether a link leaves the program: http(s) with a host and mailto with
    // an address always; "file" never (a server text must not open local
    // files); any other scheme when the desktop has a handler for it.
    QCoro::Task<bool> canLaunch(QUrl url);

    static UrlLauncher &instance();
    // Replaces the opener (nullptr restores the desktop one); not owned.
    static void setInstance(UrlLauncher *launcher);

private:
    QHash<QString, bool> m_handlerCache;
};
