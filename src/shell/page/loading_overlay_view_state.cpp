#include "shell/page/loading_overlay_view_state.h"

#include "shell/dialogs/dialog_host.h"
#include "shell/page/loading_overlay_closed.h"

#include <QTimer>

LoadingOverlayViewState::LoadingOverlayViewState(LoadingOverlayClosed *closed, QObject *parent)
    : PopupDialogState(parent)
    , m_closed(closed)
{
    setHeaderIsProgress(true);
    if (m_closed)
        connect(m_closed, &LoadingOverlayClosed::changed, this, &LoadingOverlayViewState::checkClose);
    // A route above us went away: look again once it has.
    connect(
        &DialogHost::instance(), &DialogHost::stackChanged, this, &LoadingOverlayViewState::scheduleCheck);
    // The first frame: a dismiss that came before the view existed.
    scheduleCheck();
}

LoadingOverlayViewState::~LoadingOverlayViewState()
{
    if (m_closed)
        m_closed->deleteLater();
}

void LoadingOverlayViewState::scheduleCheck()
{
    QTimer::singleShot(0, this, &LoadingOverlayViewState::checkClose);
}

void LoadingOverlayViewState::checkClose()
{
    if (m_done || !m_closed || !m_closed->value())
        return;
    DialogHost &host = DialogHost::instance();
    if (!host.isTopMost(this))
        return;
    m_done = true;
    // Top-most, so closing our own route is the root navigator's pop.
    popDialogState(this, QVariant());
}
