#pragma once

#include "core/dialog_presenter.h"

// Shows the presenter's dialogs as the shared PopupDialog on the root
// navigator (through DialogHost).
class ShellDialogPresenter final : public DialogPresenter
{
public:
    QCoro::Task<QVariant> showMessage(Message message) override;
    bool canPresent() const override;
};
