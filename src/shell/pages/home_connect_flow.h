#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>

class AdPlacementShower;
class HomeSurroundings;
class Router;
class UserModel;
class VpnModel;

// The home page's connect control: the may-connect rule and its debounce,
// one press at a time (down when up, else the plan, traffic and node checks,
// the channel steps and the connect), the dialogs of a press, the connect
// ad and the top-sites popup after a connection.
class HomeConnectFlow final : public QObject
{
    Q_OBJECT

public:
    // The user refresh of a press, and the step of its wait for the
    // internet verification.
    static std::chrono::milliseconds pressUserRefreshTimeout;
    static std::chrono::milliseconds verificationWaitStep;
    // The window after a toggle in which taps are ignored.
    static std::chrono::milliseconds connectDebounce;

    HomeConnectFlow(Router *router, VpnModel *vpn, AdPlacementShower &ads, HomeSurroundings &surroundings,
        QObject *parent);

    bool busy() const { return m_busy; }
    // When the last press ended; invalid before the first.
    QDateTime lastTapAt() const { return m_lastTapAt; }
    // When the last toggle ended, or the flow was made.
    QDateTime lastToggleAt() const { return m_lastToggleAt; }

    // A tap on the control: a user who may connect toggles (then the connect
    // ad), else the trial offer or the account-required dialog.
    QCoro::Task<> connectTap(UserModel *user = nullptr);
    // One press; a press while one runs does nothing. user: the model to
    // check, else the shared one.
    QCoro::Task<> toggleConnection(UserModel *user = nullptr);
    void showConnectionErrorDialog();
    // After a successful connection: whether the top-sites popup follows
    // (the menu that lists the routes names it, the home page is on screen,
    // and "showSitesOnConnect" is true or unset).
    bool topSitesFollowConnect() const;

Q_SIGNALS:
    // A press began: the state text it shows meanwhile.
    void pressBegan(const QString &stateText);
    void pressEnded();
    // A visitor without plan time tapped: the trial is offered.
    void guestOfferWanted();

private:
    QCoro::Task<> runPress(QPointer<UserModel> user);
    void showNoLocationDialog();
    void showPlanExpiredDialog(bool signedIn);

    QPointer<Router> m_router;
    QPointer<VpnModel> m_vpn;
    AdPlacementShower &m_ads;
    HomeSurroundings &m_surroundings;
    bool m_busy = false;
    QDateTime m_lastTapAt;
    QDateTime m_lastToggleAt;
};
