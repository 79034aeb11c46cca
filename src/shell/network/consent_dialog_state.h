#pragma once

#include "shell/dialogs/app_dialog_state.h"

// The privacy-consent dialog: the confirm-or-cancel dialog with the policy
// text as its body (HTML when it looks like HTML). Only its buttons close it.
class ConsentDialogState : public AppDialogState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(bool bodyIsHtml READ bodyIsHtml CONSTANT)

public:
    // Texts in the current language.
    explicit ConsentDialogState(QObject *parent = nullptr);

    QString body() const { return m_body; }
    bool bodyIsHtml() const { return m_html; }

private:
    QString m_body;
    bool m_html = false;
};
