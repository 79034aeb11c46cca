#pragma once

#include "shell/dialogs/popup_dialog_state.h"

// The dialog that offers a plan for a region the user's plan does not reach:
// the dismiss button closes it with true, the share button with "share", the
// close icon with none.
class LocationUpsellState : public PopupDialogState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)

public:
    // kind "vip" or "svip"; the texts are taken in the current language.
    explicit LocationUpsellState(
        const QString &kind = QStringLiteral("vip"), const QString &userType = {}, QObject *parent = nullptr);

    QString actionLabel() const { return m_actionLabel; }

private:
    QString m_actionLabel;
};
