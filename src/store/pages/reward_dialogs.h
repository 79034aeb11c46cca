#pragma once

#include "shell/dialogs/popup_dialog_state.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

// The dialogs the rewards screens share: a success header, an error or a
// warning header with the matching title colour.
enum class RewardDialogKind { Success, Warning, Error };
PopupDialogState *rewardDialog(RewardDialogKind kind, const QString &title, const QString &message);
// Shows a popup (or a dialog of another view with its state) through the
// rewards views' dialog seam and returns its answer.
QCoro::Task<QVariant> showRewardDialog(PopupDialogState *state, QString view = QStringLiteral("PopupDialog"));
// The error's message text, "" when it has none.
QString rewardErrorText(std::exception_ptr error);
