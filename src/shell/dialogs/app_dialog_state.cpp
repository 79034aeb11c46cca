/*
 * Supplies the confirm-or-cancel dialog's fallback labels and decides whether a confirm may close
 * it; both ways out end in popDialogState().
 */
#include "shell/dialogs/app_dialog_state.h"

#include "shell/dialogs/popup_dialog_state.h"
#include "shell/dialogs/shared_texts.h"

AppDialogState::AppDialogState(QObject *parent)
    : QObject(parent)
{ }

bool AppDialogState::hasContent() const
{
    return !m_contentTexts.isEmpty() || !m_contentRichText.isEmpty() || m_content != nullptr;
}

QString AppDialogState::confirmLabel() const
{
    return m_confirmLabel.isEmpty() ? sharedText(QStringLiteral("confirm")) : m_confirmLabel;
}

QString AppDialogState::cancelLabel() const
{
    return m_cancelLabel.isEmpty() ? sharedText(QStringLiteral("cancel")) : m_cancelLabel;
}

void AppDialogState::confirm()
{
    // Both checks must agree when present; the C++ one runs first, and a refusal leaves the dialog
    // open.
    if (m_confirmCheck && !m_confirmCheck())
        return;
    if (m_confirmCheckJs.isCallable()) {
        const QJSValue answer = m_confirmCheckJs.call();
        // Needs a real JavaScript true: undefined, 1 or an error object keeps the dialog open.
        if (!answer.isBool() || !answer.toBool())
            return;
    }
    popDialogState(this, true);
}

void AppDialogState::cancel()
{
    popDialogState(this, QVariant());
}
