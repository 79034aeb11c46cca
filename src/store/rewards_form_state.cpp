/*
 * Setters store a value and emit one shared signal; the balance and sign-in setters stay silent on
 * an equal value, while the selection setters emit each time. beginRequest and finishRequest
 * bracket a request.
 */
#include "store/rewards_form_state.h"

RewardsFormState::RewardsFormState(QObject *parent)
    : QObject(parent)
{ }

void RewardsFormState::setSelectedPlan(std::optional<Plan> plan)
{
    m_selectedPlan = std::move(plan);
    Q_EMIT changed();
}

void RewardsFormState::setSelectedOption(std::optional<WithdrawalOption> option)
{
    m_selectedOption = std::move(option);
    Q_EMIT changed();
}

void RewardsFormState::setPointsBalance(qint64 points)
{
    if (points == m_pointsBalance)
        return;
    m_pointsBalance = points;
    Q_EMIT changed();
}

void RewardsFormState::setSignedIn(bool signedIn)
{
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT changed();
}

void RewardsFormState::beginRequest(std::function<void()> dismissOverlay)
{
    m_busy = true;
    m_dismissOverlay = std::move(dismissOverlay);
    Q_EMIT changed();
}

void RewardsFormState::finishRequest()
{
    // The member is emptied before the call, so a dismiss callback that re-enters finishRequest
    // finds nothing left to close.
    if (auto dismiss = std::move(m_dismissOverlay)) {
        m_dismissOverlay = {};
        dismiss();
    }
    m_busy = false;
    Q_EMIT changed();
    if (onAgentApplyDone)
        onAgentApplyDone();
}
