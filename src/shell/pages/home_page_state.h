#pragma once

#include "shell/pages/plan_status_card_state.h"

#include "content/ad_service.h"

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
class HomeSurroundings;
class Router;
class UpdateChecker;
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
    // How long an access request of a return blocks the next one.
    static std::chrono::milliseconds accessRequestHold;
    static std::chrono::milliseconds homePopupDelay;
    // The user refresh of a connect press, and the step of its wait for the
    // internet verification.
    static std::chrono::milliseconds pressUserRefreshTimeout;
    static std::chrono::milliseconds verificationWaitStep;
    // On a return to the foreground, the remote configuration is re-read
    // when older than this.
    static std::chrono::seconds configRefreshInterval;
    // The tunnel-status and user refresh while connected, the user refresh's
    // own minimum interval, and the window after a toggle in which taps are
    // ignored.
    static std::chrono::milliseconds refreshInterval;
    static std::chrono::seconds userRefreshMinInterval;
    static std::chrono::milliseconds connectDebounce;
    // Another view still holds the footer's slot: look again after this.
    static std::chrono::milliseconds footerRepickDelay;
    // No footer ad while some ad units failed to load: look again after this.
    static std::chrono::milliseconds footerFailedRepickDelay;
    // How long the expiry notice stays, and from how many days left it shows.
    static std::chrono::milliseconds expiryNoticeDuration;
    static constexpr int kExpiryNoticeDays = 7;

    // After a successful connection: whether the top-sites popup follows
    // (the menu that lists the routes names it, the home page is on screen,
    // and "showSitesOnConnect" is true or unset).
    bool topSitesFollowConnect() const;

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
    Router *router() const;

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
    // When the last toggle ended, or the page was made.
    QDateTime lastToggleAt() const { return m_lastToggleAt; }
    QTimer &refreshTimer() { return m_refreshTimer; }

    // The connect button: the may-connect rule, the debounce, the toggle
    // and the connect ad. The task is the same, for tests.
    Q_INVOKABLE void onConnectTap();
    QCoro::Task<> connectTap(UserModel *user = nullptr);
    // The sign-in button of a user who may not connect yet.
    Q_INVOKABLE void signInTap();
    Q_INVOKABLE void openMenu();
    Q_INVOKABLE void homeActionTap(const QVariantMap &item);
    void updateConnectionImage();
    // Clears a node selection the user's plan does not cover.
    void checkSelection(UserModel *user = nullptr);
    void startRefreshTimer();
    // Pictures: shows a tunnel state without a tunnel behind it.
    void showStateForPreview(const QString &statusKey, bool connected, int internetStatus, bool global);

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

    // The connection state text of a tunnel that is up or not.
    static QString connectionStateFor(
        bool up, bool busy, bool helperMode, bool connectedState, int internetStatus);

    QVariant footerPick() const;
    bool hasFooterAd() const { return m_footerAd.has_value(); }
    bool footerAnchored() const;
    // The footer's choice, made on each build of the page.
    Q_INVOKABLE void pickFooterAd();

    // The remote notice shown a limited number of times per text.
    QCoro::Task<> showHomePopup();
    // A signed-in paid user whose plan ends within a week hears so.
    QCoro::Task<> showExpiryNotice(UserModel *user = nullptr);
    bool homePopupOpen() const { return m_homePopupShown; }
    int homeNoticeCount() const { return m_homeNoticeCount.value_or(0); }
    bool homeNoticeOptOut() const { return m_homeNoticeOptOut; }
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
    void refreshTick();
    QCoro::Task<> runPress(QPointer<UserModel> user);
    QCoro::Task<> recheckAccess();
    void showNoLocationDialog();
    void showPlanExpiredDialog(bool signedIn);

    HomeSurroundings &m_surroundings;
    QPointer<Router> m_router;
    QPointer<VpnModel> m_vpn;
    AdPlacementShower &m_ads;
    UpdateChecker &m_updates;
    QTimer m_retryTimer;
    bool m_started = false;
    bool m_accessRequested = false;
    bool m_homePopupShown = false;
    bool m_lastConnected = false;
    bool m_networkSeen = false;
    int m_lastInternet = 0;
    bool m_busy = false;
    QString m_connectionState = QStringLiteral("disconnected");
    QDateTime m_lastTapAt;
    QDateTime m_lastToggleAt;
    QTimer m_refreshTimer;
    bool m_shownGlobalMode = false;
    bool m_themeSibling = false;
    QString m_connectionImage;
    PlanStatusCardState *m_planCard = nullptr;
    std::optional<AdPick> m_footerAd;
    QTimer m_footerRepick;
    QTimer m_footerFailedRepick;
    std::optional<int> m_homeNoticeCount;
    bool m_homeNoticeOptOut = false;
};
