#pragma once

#include "shell/dialogs/popup_dialog_state.h"

#include <QCoroTask>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class QQuickItem;
class Router;

// How long a page that needs an account stays after the dialog opened when
// the dialog was dismissed without a choice.
extern std::chrono::milliseconds accountRequiredCloseDelay;

// The dialog's state: the popup's texts and the sign-in button's label.
class AccountRequiredState : public PopupDialogState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showAccountRequiredDialog")
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)

public:
    using PopupDialogState::PopupDialogState;
    QString actionLabel() const { return m_actionLabel; }
    void setActionLabel(const QString &label) { m_actionLabel = label; }
    // The page stack the dialog lies over (blurred behind it): the nearest
    // item named "rootStack" beside the dialog or one of its holders.
    Q_INVOKABLE QQuickItem *pageStackBehind(QQuickItem *dialog) const;

private:
    QString m_actionLabel;
};

// An account-required dialog is open (one at a time, process-wide).
bool accountRequiredOpen();

// The dialog that asks to sign up or sign in, over the page with the page
// blurred behind. Sign-up opens the code page, sign-in the login page; with
// replace set either takes the page's place, and a dismissal without a choice
// closes the page. A second call while one is open returns at once.
QCoro::Task<> showAccountRequiredDialog(Router *context, bool replace = false);

// For pages that need an account: run after the first frame when the user is
// not signed in; the argument is ignored.
std::function<void(const QVariant &)> showAccountRequiredLater(Router *context);
