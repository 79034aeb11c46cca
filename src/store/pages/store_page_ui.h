#pragma once

#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <optional>

class PopupDialogState;

// The dialogs and side trips of the store page, which tests replace.
struct StorePageUi
{
    std::function<QCoro::Task<std::optional<QString>>()> pickMethod;
    // Shows a message dialog (the hook takes the state): its answer.
    std::function<QCoro::Task<QVariant>(PopupDialogState *state)> popup;
    std::function<void()> accountRequired;
    // A confirmation with confirm and cancel buttons: true when confirmed.
    std::function<QCoro::Task<bool>(QString title, QString body)> confirm;
    // The throttled configuration refresh; completes fetched or not.
    std::function<QCoro::Task<>()> refreshConfig;
    std::function<QCoro::Task<bool>(QString link, QString eventType)> launchLink;
};

StorePageUi &storePageUi();
// Back to the real dialogs (tests).
void resetStorePageUi();
