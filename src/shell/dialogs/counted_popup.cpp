/*
 * Builds a message dialog with a do-not-show-again row, waits for it to close and returns the last
 * value the row reported.
 */
#include "shell/dialogs/counted_popup.h"

#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/dialogs/shared_texts.h"

#include <memory>

QCoro::Task<PopupAnswer> showCountedPopup(CountedPopup popup)
{
    auto *state = new PopupDialogState;
    state->setHeaderView(popup.headerView);
    state->setTitle(popup.title);
    if (popup.titleColor.isValid())
        state->setTitleColor(popup.titleColor);
    state->setMessage(popup.message);
    state->setDismissLabel(popup.dismissLabel);
    state->setCheckboxLabel(sharedText(QStringLiteral("not_show_again")));
    // The setter does not call the handler, so the starting value is not recorded as an answer: if
    // the user leaves the box alone, notShowAgain stays empty.
    state->setCheckboxValue(popup.notShowAgain);
    // The answer outlives the dialog's state, which goes with its route.
    auto answer = std::make_shared<PopupAnswer>();
    state->setCheckboxHandler([answer](bool value) { answer->notShowAgain = value; });
    QString view = QStringLiteral("PopupDialog");
    co_await DialogHost::instance().show(std::move(view), state);
    co_return *answer;
}
