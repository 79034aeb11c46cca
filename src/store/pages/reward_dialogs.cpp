/*
 * Builds popup states for the rewards screens, shows them and turns exceptions into text for them.
 * A caller makes a state with rewardDialog(), may adjust its buttons, then passes it to
 * showRewardDialog() and awaits the answer.
 */
#include "store/pages/reward_dialogs.h"

#include "core/locale_model.h"
#include "platform/traced_exception.h"
#include "shell/theme/reward_styles.h"
#include "store/pages/reward_ui.h"

PopupDialogState *rewardDialog(RewardDialogKind kind, const QString &title, const QString &message)
{
    auto *state = new PopupDialogState;
    // Success sets no title colour and keeps the state's own. Without a default branch, the
    // compiler can warn about a kind that is not handled.
    switch (kind) {
    case RewardDialogKind::Success:
        state->setHeaderView(QStringLiteral("RewardsSuccessIcon"));
        break;
    case RewardDialogKind::Warning:
        state->setHeaderView(QStringLiteral("WarningDialogIcon"));
        state->setTitleColor(RewardStyles::warningTitleColor());
        break;
    case RewardDialogKind::Error:
        state->setHeaderView(QStringLiteral("RewardsErrorIcon"));
        state->setTitleColor(RewardStyles::errorTitleColor());
        break;
    }
    state->setTitle(title);
    state->setMessage(message);
    return state;
}

QCoro::Task<QVariant> showRewardDialog(PopupDialogState *state, QString view)
{
    QCoro::Task<QVariant> shown = RewardUi::showDialog(std::move(view), state);
    co_return co_await std::move(shown);
}

QString rewardErrorText(std::exception_ptr error)
{
    // A null pointer holds no exception to read, so it gives "" before textOf() is reached.
    return error ? TracedException::textOf(error) : QString();
}
