#pragma once

#include "shell/pages/plan_status_card_state.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AdPlacementShower;
class HomeAccessCheck;
class HomeConnectFlow;
class HomeFooterPick;
class HomeNotices;
class HomeRefreshes;
class HomeSurroundings;
class Router;
class UpdateChecker;
class UserModel;
class VpnModel;

// The home page's state: the VPN channel's handler, the bring-up retry
// timer, the start checks after the first frame, the status line, picture
// and ring of the tunnel, the status-bar menu on every change of the tunnel,
// and the sign-in and home-action buttons. The connect control, the
// refreshes, the notices, the footer ad and the access asks are objects of
// their own that the page owns.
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
    Q_PROPERTY(QString statusKey READ connectionState NOTIFY textsChanged)
    Q_PROPERTY(bool shownConnected READ shownConnected NOTIFY textsChanged)
    Q_PROPERTY(bool shownGlobalMode READ shownGlobalMode NOTIFY textsChanged)
    Q_PROPERTY(bool showInternetWarning READ showInternetWarning NOTIFY textsChanged)
    Q_PROPERTY(QString internetWarningText READ internetWarningText NOTIFY textsChanged)
    Q_PROPERTY(QString connectionImage READ connectionImage NOTIFY textsChanged)
    Q_PROPERTY(QVariantMap ring READ ring NOTIFY textsChanged)
    Q_PROPERTY(bool sibling READ sibling NOTIFY textsChanged)
    Q_PROPERTY(bool signInVisible READ signInVisible NOTIFY textsChanged)
    Q_PROPERTY(QString signInGlyph READ signInGlyph NOTIFY textsChanged)
    Q_PROPERTY(QString signInTooltip READ signInTooltip NOTIFY textsChanged)
    Q_PROPERTY(QVariantList homeActions READ homeActions NOTIFY textsChanged)
    Q_PROPERTY(QString fallbackImageGlyph READ fallbackImageGlyph CONSTANT)
    Q_PROPERTY(QString warningGlyph READ warningGlyph CONSTANT)
    Q_PROPERTY(PlanStatusCardState *planCard READ planCard CONSTANT)
    // The footer's ad (an AdPick, or nothing) and whether it sits in the
    // panel anchored at the bottom rather than under the content.
    Q_PROPERTY(QVariant footerPick READ footerPick NOTIFY footerChanged)
    Q_PROPERTY(bool hasFooterAd READ hasFooterAd NOTIFY footerChanged)
    Q_PROPERTY(bool footerAnchored READ footerAnchored NOTIFY footerChanged)
    // The scrolling notice bar of the main brand ("" shows none).
    Q_PROPERTY(QString noticeBarText READ noticeBarText NOTIFY textsChanged)

public:
    explicit HomePageState(Router *router = nullptr, QObject *parent = nullptr);

    QString appName() const;
    QString statusText() const;
    // "connected", "connecting", "disconnected" or "disconnecting".
    QString connectionState() const { return m_connectionState; }
    bool busy() const;
    QString connectLabel() const;
    QTimer &retryTimer() { return m_retryTimer; }
    Router *router() const;

    HomeConnectFlow *connectFlow() const { return m_connect; }
    HomeRefreshes *refreshes() const { return m_refreshes; }
    HomeNotices *notices() const { return m_notices; }
    HomeFooterPick *footerAd() const { return m_footer; }
    HomeAccessCheck *accessCheck() const { return m_access; }

    bool shownConnected() const { return m_lastConnected; }
    int shownInternetStatus() const { return m_lastInternet; }
    bool shownGlobalMode() const { return m_shownGlobalMode; }
    bool showInternetWarning() const;
    QString internetWarningText() const;
    QString connectionImage() const { return m_connectionImage; }
    QVariantMap ring() const;
    bool sibling() const;
    bool signInVisible() const;
    QString signInGlyph() const;
    QString signInTooltip() const;
    QVariantList homeActions() const;
    QString fallbackImageGlyph() const;
    QString warningGlyph() const;
    PlanStatusCardState *planCard() const { return m_planCard; }

    // The connect button (HomeConnectFlow::connectTap).
    Q_INVOKABLE void onConnectTap();
    // The sign-in button of a user who may not connect yet.
    Q_INVOKABLE void signInTap();
    Q_INVOKABLE void openMenu();
    Q_INVOKABLE void homeActionTap(const QVariantMap &item);
    void updateConnectionImage();
    // Clears a node selection the user's plan does not cover.
    void checkSelection(UserModel *user = nullptr);
    // Pictures: shows a tunnel state without a tunnel behind it.
    void showStateForPreview(const QString &statusKey, bool connected, int internetStatus, bool global);

    // Once the first frame is drawn.
    Q_INVOKABLE void start();
    // Starts once the window has drawn the page's first frame.
    Q_INVOKABLE void startAfterFrame(QQuickWindow *window);

    // The view's button: one press (HomeConnectFlow::toggleConnection), not
    // waited for.
    Q_INVOKABLE void pressConnection();
    void updateConnectionStateText();

    // The connection state text of a tunnel that is up or not.
    static QString connectionStateFor(
        bool up, bool busy, bool helperMode, bool connectedState, int internetStatus);

    QVariant footerPick() const;
    bool hasFooterAd() const;
    bool footerAnchored() const;
    // The footer's choice, made on each build of the page.
    Q_INVOKABLE void pickFooterAd();

    QString noticeBarText() const;
    // A click on the notice bar.
    Q_INVOKABLE void noticeBarTap();

    // A change of the platform's network (true when there is one to use).
    void onConnectivityChanged(bool hasNetwork);

Q_SIGNALS:
    void textsChanged();
    void footerChanged();
    // The view shows a snack bar (red for warnings) for durationMs.
    void snackRequested(const QString &message, const QColor &color, int durationMs);
    // The home popup's dialog is up (tests and pictures look at it).
    void homePopupOpened(QObject *dialogState);

private:
    void onVpnChanged();

    HomeSurroundings &m_surroundings;
    QPointer<Router> m_router;
    QPointer<VpnModel> m_vpn;
    AdPlacementShower &m_ads;
    UpdateChecker &m_updates;
    QTimer m_retryTimer;
    bool m_started = false;
    bool m_lastConnected = false;
    bool m_networkSeen = false;
    int m_lastInternet = 0;
    QString m_connectionState = QStringLiteral("disconnected");
    bool m_shownGlobalMode = false;
    bool m_themeSibling = false;
    QString m_connectionImage;
    PlanStatusCardState *m_planCard = nullptr;
    HomeConnectFlow *m_connect = nullptr;
    HomeAccessCheck *m_access = nullptr;
    HomeNotices *m_notices = nullptr;
    HomeRefreshes *m_refreshes = nullptr;
    HomeFooterPick *m_footer = nullptr;
};
