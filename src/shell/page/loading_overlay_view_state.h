#pragma once

#include "shell/dialogs/popup_dialog_state.h"

#include <QPointer>

class LoadingOverlayClosed;

// The overlay's dialog: a busy ring, the message and, with a label, a dismiss
// button. It closes itself once its handle is dismissed and it is the
// top-most dialog, so it never pops a dialog that lies over it.
class LoadingOverlayViewState : public PopupDialogState
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit LoadingOverlayViewState(LoadingOverlayClosed *closed = nullptr, QObject *parent = nullptr);
    ~LoadingOverlayViewState() override;

    // The close check: closed, still open, top-most -> pop.
    Q_INVOKABLE void checkClose();

private:
    void scheduleCheck();
    QPointer<LoadingOverlayClosed> m_closed;
    bool m_done = false;
};
