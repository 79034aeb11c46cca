#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Router;
class VpnModel;

// The home page's state, as far as start-up needs it: the VPN channel's
// handler, the bring-up retry timer, the return to the foreground, the
// start checks after the first frame and the status-bar menu on every
// change of the tunnel. Its view shows the app name and the status line.
class HomePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString appName READ appName NOTIFY textsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY textsChanged)
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY textsChanged)

public:
    // How long an access request of a return blocks the next one.
    static std::chrono::milliseconds accessRequestHold;
    static std::chrono::milliseconds homePopupDelay;
    // On a return to the foreground, the user is re-read when older than
    // this (sooner with a plan that ran out), the remote configuration
    // when older than configRefreshInterval.
    static std::chrono::seconds userRefreshInterval;
    static std::chrono::seconds ranOutUserRefreshInterval;
    static std::chrono::seconds configRefreshInterval;

    explicit HomePageState(Router *router = nullptr, QObject *parent = nullptr);

    QString appName() const;
    QString statusText() const;
    QString connectionState() const;
    QTimer &retryTimer() { return m_retryTimer; }
    bool accessRequested() const { return m_accessRequested; }

    // Once the first frame is drawn.
    Q_INVOKABLE void start();
    // Starts once the window has drawn the page's first frame.
    Q_INVOKABLE void startAfterFrame(QQuickWindow *window);
    // The return to the foreground.
    QCoro::Task<> onAppResumed();

    // What the status bar does on a change of the tunnel (set by the app).
    static void setTrayRefresh(std::function<void()> refresh);

Q_SIGNALS:
    void textsChanged();

private:
    void onVpnChanged();

    QPointer<Router> m_router;
    QPointer<VpnModel> m_vpn;
    QTimer m_retryTimer;
    bool m_started = false;
    bool m_accessRequested = false;
    bool m_homePopupShown = false;
    bool m_lastConnected = false;
    int m_lastInternet = 0;
};
