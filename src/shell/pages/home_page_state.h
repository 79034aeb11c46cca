#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Router;
class UserModel;
class VpnModel;

// The home page's state, as far as start-up needs it: the VPN channel's
// handler, the bring-up retry timer, the return to the foreground, the
// start checks after the first frame and the status-bar menu on every
// change of the tunnel, and the connect control with its dialogs. Its view
// shows the app name, the status line and a connect button.
class HomePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString appName READ appName NOTIFY textsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY textsChanged)
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY textsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY textsChanged)
    Q_PROPERTY(QString connectLabel READ connectLabel NOTIFY textsChanged)

public:
    // How long an access request of a return blocks the next one.
    static std::chrono::milliseconds accessRequestHold;
    static std::chrono::milliseconds homePopupDelay;
    // The user refresh of a connect press, and the step of its wait for the
    // internet verification.
    static std::chrono::milliseconds pressUserRefreshTimeout;
    static std::chrono::milliseconds verificationWaitStep;
    // On a return to the foreground, the user is re-read when older than
    // this (sooner with a plan that ran out), the remote configuration
    // when older than configRefreshInterval.
    static std::chrono::seconds userRefreshInterval;
    static std::chrono::seconds ranOutUserRefreshInterval;
    static std::chrono::seconds configRefreshInterval;

    explicit HomePageState(Router *router = nullptr, QObject *parent = nullptr);

    QString appName() const;
    QString statusText() const;
    // "connected", "connecting", "disconnected" or "disconnecting".
    QString connectionState() const { return m_connectionState; }
    bool busy() const { return m_busy; }
    QString connectLabel() const;
    // When the last press ended; invalid before the first.
    QDateTime lastTapAt() const { return m_lastTapAt; }
    QTimer &retryTimer() { return m_retryTimer; }
    bool accessRequested() const { return m_accessRequested; }

    // Once the first frame is drawn.
    Q_INVOKABLE void start();
    // Starts once the window has drawn the page's first frame.
    Q_INVOKABLE void startAfterFrame(QQuickWindow *window);
    // The return to the foreground.
    QCoro::Task<> onAppResumed();

    // One press of the connect control: brings the tunnel down when it is
    // up, else checks plan, traffic and node and connects. A press while
    // one runs does nothing. user: the model to check, else the shared one.
    QCoro::Task<> toggleConnection(UserModel *user = nullptr);
    // The view's button: the same press, not waited for.
    Q_INVOKABLE void pressConnection();
    void updateConnectionStateText();
    void showConnectionErrorDialog();
    // The access error dialog while the system still refuses the VPN.
    void showAccessErrorIfNeeded();

    // What the status bar does on a change of the tunnel (set by the app).
    static void setTrayRefresh(std::function<void()> refresh);
    // How the connect control's dialogs open a page by name ("nodes" with
    // its go option); by default the root router's goNamed.
    using RouteOpener = std::function<void(const QString &name, const QVariantMap &arguments)>;
    static void setRouteOpener(RouteOpener opener);

    // The connection state text of a tunnel that is up or not.
    static QString connectionStateFor(
        bool up, bool busy, bool helperMode, bool connectedState, int internetStatus);

Q_SIGNALS:
    void textsChanged();

private:
    void onVpnChanged();
    QCoro::Task<> runPress(QPointer<UserModel> user);
    QCoro::Task<> recheckAccess();
    void showNoLocationDialog();
    void showPlanExpiredDialog(bool signedIn);

    QPointer<Router> m_router;
    QPointer<VpnModel> m_vpn;
    QTimer m_retryTimer;
    bool m_started = false;
    bool m_accessRequested = false;
    bool m_homePopupShown = false;
    bool m_lastConnected = false;
    int m_lastInternet = 0;
    bool m_busy = false;
    QString m_connectionState = QStringLiteral("disconnected");
    QDateTime m_lastTapAt;
};
