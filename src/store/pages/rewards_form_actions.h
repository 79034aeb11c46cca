#pragma once

#include "account/user_model.h"
#include "store/rewards_form_state.h"
#include "store/store_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class Router;

// The texts of the two drop-down lists.
QString planOptionLabel(const Plan &plan);
QString withdrawOptionLabel(const WithdrawalOption &option);

// The dialog of a failed precheck or withdrawal, by reason, with its action.
QCoro::Task<> showRewardsError(RewardsFormState *form, QString message);
// The shared confirm-and-run step: the ad first (not awaited), the sign-in
// check, the precheck, then the confirmation.
QCoro::Task<> confirmRewardAction(RewardsFormState *form, QString placement, QString content,
    std::function<void()> run, QStringList titleKeys, std::function<std::optional<QString>()> precheck);
// The agent card's apply action of the host page.
QCoro::Task<> startAgentApplication(RewardsFormState *form, UserModel *users);

// What the points-redeem and withdraw forms show and do, over the host's
// RewardsFormState. Made by the forms' views; the models are the root view's
// unless set.
class RewardsFormActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RewardsFormState *form READ form WRITE setForm NOTIFY changed)
    Q_PROPERTY(QStringList planLabels READ planLabels NOTIFY changed)
    Q_PROPERTY(int selectedPlanIndex READ selectedPlanIndex NOTIFY changed)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    Q_PROPERTY(QStringList optionLabels READ optionLabels NOTIFY changed)
    Q_PROPERTY(int selectedOptionIndex READ selectedOptionIndex NOTIFY changed)
    Q_PROPERTY(bool hasOption READ hasOption NOTIFY changed)
    Q_PROPERTY(QString walletText READ walletText NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    // The forms' fixed texts by key; hints default to "".
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    explicit RewardsFormActions(QObject *parent = nullptr);

    RewardsFormState *form() const { return m_form; }
    void setForm(RewardsFormState *form);
    void setModels(UserModel *users, StoreModel *store);
    UserModel *users() const;
    StoreModel *store() const;

    QList<Plan> pointPlans() const;
    QStringList planLabels() const;
    int selectedPlanIndex() const;
    bool hasPlan() const { return selectedPlanIndex() >= 0 || (m_form && m_form->selectedPlan()); }
    QStringList optionLabels() const;
    int selectedOptionIndex() const;
    bool hasOption() const { return m_form && m_form->selectedOption(); }
    QString walletText() const;
    QString noticeText() const;
    QVariantMap texts() const;

    Q_INVOKABLE void selectPlan(int index);
    Q_INVOKABLE void selectOption(int index);
    // "plan" or "store_credit".
    Q_INVOKABLE void confirmPointsRedeem(const QString &method);
    Q_INVOKABLE void submitWithdrawal();
    QCoro::Task<> startPointsRedeem(QString pid, QString method);
    QCoro::Task<> startUsdtWithdrawal(QString optionId);

Q_SIGNALS:
    void changed();

private:
    void watch();
    QCoro::Task<> showRedeemSuccess(QJsonObject data, QString method, QJsonValue planName);
    QCoro::Task<> showRedeemFailure(std::exception_ptr error);

    QPointer<RewardsFormState> m_form;
    QPointer<UserModel> m_users;
    QPointer<StoreModel> m_store;
    QList<QMetaObject::Connection> m_connections;
};
