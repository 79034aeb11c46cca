/*
 * Asks the VPN model for access and shows the error dialog if a refusal code remains. recheck()
 * asks and then reports, while requestOnReturn() only asks, with m_requested dropping repeats.
 */
#include "shell/pages/home_access_check.h"

#include "connection/vpn_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/pages/connection_dialogs.h"

#include <QTimer>

std::chrono::milliseconds HomeAccessCheck::requestHold { 1000 };

HomeAccessCheck::HomeAccessCheck(VpnModel *vpn, QObject *parent)
    : QObject(parent)
    , m_vpn(vpn)
{ }

QCoro::Task<> HomeAccessCheck::recheck()
{
    const ResumeGuard self(this);
    QPointer<VpnModel> vpn = m_vpn;
    if (!vpn)
        co_return;
    co_await vpn->requestAccess();
    if (!self)
        co_return;
    showErrorIfNeeded();
}

void HomeAccessCheck::showErrorIfNeeded()
{
    if (!dialogContextMounted() || !m_vpn)
        return;
    const std::optional<QString> code = m_vpn->accessCode();
    // No code and "0" both count as no refusal.
    if (!code || *code == QLatin1String("0"))
        return;
    showDialogAndForget(QStringLiteral("PopupDialog"), vpnAccessErrorDialog(*code));
}

QCoro::Task<> HomeAccessCheck::requestOnReturn()
{
    const ResumeGuard self(this);
    QPointer<VpnModel> vpn = m_vpn;
    if (m_requested || !vpn)
        co_return;
    m_requested = true;
    co_await vpn->requestAccess();
    if (!self)
        co_return;
    // The hold starts when the request ends: one taking 300 ms blocks for 1300 ms in all. The
    // timer is dropped if this object goes first.
    QTimer::singleShot(requestHold, this, [this] { m_requested = false; });
}
