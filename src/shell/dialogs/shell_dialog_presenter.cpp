/*
 * Copies a presenter message into a new dialog state, shows it through DialogHost and returns the
 * value the dialog closes with.
 */
#include "shell/dialogs/shell_dialog_presenter.h"

#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"

QCoro::Task<QVariant> ShellDialogPresenter::showMessage(Message message)
{
    auto *state = new PopupDialogState;
    // Any other header value leaves the state's own header view as it is.
    if (message.header == QLatin1String("error"))
        state->setHeaderView(QStringLiteral("ErrorImage"));
    else if (message.header == QLatin1String("success"))
        state->setHeaderView(QStringLiteral("SuccessDialogIcon"));
    // An empty label, like an invalid title colour below, keeps the state's default.
    if (!message.dismissLabel.isEmpty())
        state->setDismissLabel(message.dismissLabel);
    state->setTitle(message.title);
    if (message.titleColor.isValid())
        state->setTitleColor(message.titleColor);
    state->setMessage(message.message);
    state->setProperty("closeButton", message.closeIcon);
    co_return co_await DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
}

// showMessage makes no such check itself, so a caller that may run before the shell is up has to
// ask here first.
bool ShellDialogPresenter::canPresent() const
{
    return rootNavigatorKey().currentNavigator() != nullptr && DialogHost::router() != nullptr;
}
