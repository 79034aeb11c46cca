#pragma once

#include "store/agent_info.h"
#include "store/plan.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The fields of the page that hosts the points-redeem and withdraw forms
// (and the agent application): the selections, the balance, whether a user
// is signed in and whether one rewards request runs. The host fills the
// callbacks that reach back into it.
class RewardsFormState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the page that hosts the forms")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY changed)
    Q_PROPERTY(qint64 pointsBalance READ pointsBalance WRITE setPointsBalance NOTIFY changed)

public:
    explicit RewardsFormState(QObject *parent = nullptr);

    const std::optional<Plan> &selectedPlan() const { return m_selectedPlan; }
    void setSelectedPlan(std::optional<Plan> plan);
    // Assigned while the form is built: no notification.
    void presetSelectedPlan(std::optional<Plan> plan) { m_selectedPlan = std::move(plan); }
    const std::optional<WithdrawalOption> &selectedOption() const { return m_selectedOption; }
    void setSelectedOption(std::optional<WithdrawalOption> option);
    qint64 pointsBalance() const { return m_pointsBalance; }
    void setPointsBalance(qint64 points);
    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    bool busy() const { return m_busy; }

    // Sets busy and keeps the way to close this request's overlay.
    void beginRequest(std::function<void()> dismissOverlay);
    // Clears busy and closes the overlay (the host's onAgentApplyDone).
    Q_INVOKABLE void finishRequest();

    // Into the host page: a section by name ("agent", "withdraw", ...), the
    // agent rules, and the end of a request (after finishRequest).
    std::function<void(const QString &section)> scrollToSection;
    std::function<void()> showAgentRules;
    std::function<void()> onAgentApplyDone;
    // The router of the host page (dialogs and routes open over it).
    QPointer<QObject> context;

Q_SIGNALS:
    void changed();

private:
    std::optional<Plan> m_selectedPlan;
    std::optional<WithdrawalOption> m_selectedOption;
    qint64 m_pointsBalance = 0;
    bool m_signedIn = false;
    bool m_busy = false;
    std::function<void()> m_dismissOverlay;
};
