/*
 * Runs one busy overlay from a handle that is used up by its first show or dismiss. Handle and
 * overlay share a holder with the closed flag: dismiss sets it, and the view state made by show is
 * given the same holder. Until a show the handle must delete the holder itself; afterwards it only
 * sets the flag.
 */
#include "shell/page/loading_overlay.h"

#include "platform/resume_guard.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/page/loading_overlay_closed.h"
#include "shell/page/loading_overlay_view_state.h"

LoadingOverlay::LoadingOverlay(QObject *parent)
    : QObject(parent)
    , m_closed(new LoadingOverlayClosed)
{ }

LoadingOverlay::~LoadingOverlay()
{
    // A handle that never showed still owns its holder; one that showed
    // closes its overlay, which nobody could dismiss any more.
    if (m_mayShow && m_closed)
        delete m_closed.data();
    else if (m_closed)
        m_closed->set(true);
}

bool LoadingOverlay::closed() const
{
    // Also false once the holder is gone, so a handle dismissed before any show does not read as
    // closed.
    return m_closed && m_closed->value();
}

QCoro::Task<QVariant> LoadingOverlay::show(QString message, QString dismissLabel)
{
    const ResumeGuard self(this);
    if (!m_mayShow)
        co_return QVariant();
    // Cleared before the wait, so a second show while the overlay is up returns an empty result at
    // once.
    m_mayShow = false;
    Q_EMIT changed();
    auto *state = new LoadingOverlayViewState(m_closed);
    state->setMessage(message);
    state->setDismissLabel(dismissLabel);
    state->setHideDismiss(dismissLabel.isEmpty());
    // Named first: no temporaries inside the co_await expression.
    QString view = QStringLiteral("LoadingOverlayView");
    co_return co_await DialogHost::instance().show(std::move(view), state, false);
}

QCoro::QmlTask LoadingOverlay::showOverlay(const QString &message, const QString &dismissLabel)
{
    return show(message, dismissLabel);
}

void LoadingOverlay::dismiss()
{
    if (!m_closed)
        return;
    m_closed->set(true);
    Q_EMIT changed();
    // Deletes the holder only if nothing was ever shown; after a show this call does nothing, and
    // the overlay can still read the flag.
    release();
}

void LoadingOverlay::release()
{
    if (!m_mayShow)
        return;
    m_mayShow = false;
    if (m_closed)
        delete m_closed.data();
    Q_EMIT changed();
}
