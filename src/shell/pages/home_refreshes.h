#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class AdPlacementShower;
class HomeAccessCheck;
class HomeNotices;
class Router;
class VpnModel;

// What the home page refreshes: on each return to the foreground (the
// wake-up ad, the tunnel status and access, the network, the user, the
// check-in counters, the remote configuration, then the home popup) and,
// while connected, the tunnel status and the user on a timer.
class HomeRefreshes final : public QObject
{
    Q_OBJECT

public:
    // On a return, the remote configuration is re-read when older than this.
    static std::chrono::seconds configRefreshInterval;
    // A return on the home page shows the home popup after this.
    static std::chrono::milliseconds homePopupDelay;
    // The tunnel-status and user refresh while connected, and the user
    // refresh's own minimum interval.
    static std::chrono::milliseconds refreshInterval;
    static std::chrono::seconds userRefreshMinInterval;

    HomeRefreshes(Router *router, VpnModel *vpn, AdPlacementShower &ads, HomeAccessCheck &access,
        HomeNotices &notices, QTimer &retryTimer, QObject *parent = nullptr);

    // The return to the foreground.
    QCoro::Task<> onAppResumed();
    void startRefreshTimer();
    void stopRefreshTimer() { m_refreshTimer.stop(); }
    QTimer &refreshTimer() { return m_refreshTimer; }

private:
    void refreshTick();

    QPointer<Router> m_router;
    QPointer<VpnModel> m_vpn;
    AdPlacementShower &m_ads;
    HomeAccessCheck &m_access;
    HomeNotices &m_notices;
    QTimer &m_retryTimer;
    QTimer m_refreshTimer;
};
