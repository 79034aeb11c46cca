/*
 * Shows a start-up notice through the shared message dialog when notifications are not allowed,
 * and finishes once it closes.
 */
#include "shell/dialogs/notification_permission_dialog.h"

#include "content/local_notifications.h"
#include "core/locale_model.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"

QCoro::Task<> askNotificationPermission()
{
    // Whatever goes wrong here, start-up goes on without the notice.
    try {
        // Awaited inside the try, because a task's exception is rethrown at its co_await.
        QCoro::Task<bool> allowed = NotificationService::notificationsAllowed();
        if (co_await std::move(allowed))
            co_return;
        // The notice needs both conditions: notifications refused and the service initialised.
        if (!NotificationService::initialised())
            co_return;
        auto *state = new PopupDialogState;
        state->setTitle(
            LocaleModel::instance().translate(QStringLiteral("notification_permission_dialog_title")));
        state->setMessage(
            LocaleModel::instance().translate(QStringLiteral("notification_permission_dialog_text")));
        state->setDismissLabel(LocaleModel::instance().translate(QStringLiteral("cancel")));
        // The answer is dropped: true from the button and no value from a dismissal both just end
        // the wait.
        QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
        co_await std::move(shown);
    } catch (...) { }
}
