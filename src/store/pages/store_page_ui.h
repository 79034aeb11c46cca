#pragma once

#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <optional>

class PopupDialogState;

// The dialogs and side trips of the store pages.
namespace StorePageUi {

QCoro::Task<std::optional<QString>> pickMethod();
// Shows a message dialog (the dialog host takes the state): its answer.
QCoro::Task<QVariant> popup(PopupDialogState *state);
void accountRequired();
// A confirmation with confirm and cancel buttons: true when confirmed.
QCoro::Task<bool> confirm(QString title, QString body);
// The throttled configuration refresh; completes fetched or not.
QCoro::Task<> refreshConfig();
QCoro::Task<bool> launchLink(QString link, QString eventType);

} // namespace StorePageUi
