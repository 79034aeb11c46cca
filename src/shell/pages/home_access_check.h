#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>

class VpnModel;

// The home page's asks for the system's VPN permission: again at once when
// the page opens under a refusal, and on a return to the foreground while
// the tunnel is down, at most once per hold.
class HomeAccessCheck final : public QObject
{
    Q_OBJECT

public:
    // How long an access request of a return blocks the next one.
    static std::chrono::milliseconds requestHold;

    explicit HomeAccessCheck(VpnModel *vpn, QObject *parent = nullptr);

    // Asks again, then shows the access error while it is still refused.
    QCoro::Task<> recheck();
    // The access error dialog while the system still refuses the VPN.
    void showErrorIfNeeded();
    // A return with the tunnel down: asks unless an ask is held.
    QCoro::Task<> requestOnReturn();
    bool requested() const { return m_requested; }

private:
    QPointer<VpnModel> m_vpn;
    bool m_requested = false;
};
