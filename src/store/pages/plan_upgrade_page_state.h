/*
 * Keeps the state behind the plan upgrade screen and exposes it to QML as read-only properties
 * that share one changed() signal. Values that may be unknown, such as the current order, the
 * target plan, the trade-in and the server price, are optionals, so unset stays distinct from
 * zero. QML acts through a few void invokables, while the work that has to wait is declared as
 * coroutines. The models are held weakly and belong to others.
 */
#pragma once

#include "core/access.h"
#include "core/user.h"
#include "store/device_count.h"
#include "store/plan.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

// Forward declarations are enough for the QPointer members. A source file that follows these
// pointers must include the model headers itself.
class AccessModel;
class StoreModel;
class UserModel;

// The upgrade page: the current order, a proposed plan from the catalogue
// and its device count, the trade-in and the difference to pay, checked out
// through the store's pay request. Once not upgradeable it stays so.
class PlanUpgradePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(bool upgradeable READ upgradeable NOTIFY changed)
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    Q_PROPERTY(bool hasCurrentOrder READ hasCurrentOrder NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(QString currentDetail READ currentDetail NOTIFY changed)
    Q_PROPERTY(QString tradeInText READ tradeInText NOTIFY changed)
    Q_PROPERTY(QStringList candidateTexts READ candidateTexts NOTIFY changed)
    Q_PROPERTY(QVariantList candidateVip READ candidateVip NOTIFY changed)
    Q_PROPERTY(int targetIndex READ targetIndex NOTIFY changed)
    Q_PROPERTY(bool targetVip READ targetVip NOTIFY changed)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY changed)
    Q_PROPERTY(int devices READ devices NOTIFY changed)
    Q_PROPERTY(bool canRemoveDevice READ canRemoveDevice NOTIFY changed)
    Q_PROPERTY(bool canAddDevice READ canAddDevice NOTIFY changed)
    Q_PROPERTY(QString deviceLabel READ deviceLabel NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString differenceText READ differenceText NOTIFY changed)
    Q_PROPERTY(QString minAmountText READ minAmountText NOTIFY changed)
    Q_PROPERTY(bool canUpgrade READ canUpgrade NOTIFY changed)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)

public:
    // Models the page uses without owning them. Each QPointer turns null when its model is
    // destroyed, so code that has been suspended must test it again before use.
    struct Models
    {
        QPointer<UserModel> user;
        QPointer<StoreModel> store;
        QPointer<AccessModel> access;
    };
    static constexpr std::chrono::seconds kPlansInterval { 10 };

    // An absent pid or device count is a different request from an empty id or a count of 0, hence
    // the optionals.
    PlanUpgradePageState(
        std::optional<QString> pid, std::optional<qint64> devices, Models models, QObject *parent = nullptr);

    bool upgradeable() const { return m_upgradeable; }
    // False when there is no current order, so read hasCurrentOrder() as well to tell a running
    // order from none. The state must match "disable" exactly, case included.
    bool expired() const { return m_currentOrder && m_currentOrder->state == QLatin1String("disable"); }
    bool hasCurrentOrder() const { return m_currentOrder.has_value(); }
    bool loading() const { return m_loading; }
    bool showProgress() const;
    bool dynamicDiscount() const { return m_dynamicDiscount; }
    // This and the other optional getters return references to the members. A caller that needs
    // the value across a change or a suspension should copy it first.
    const std::optional<double> &tradeIn() const { return m_tradeIn; }
    const std::optional<double> &serverPrice() const { return m_serverPrice; }
    int maxExtraDevices() const { return m_maxExtraDevices; }
    double minAmount() const { return m_minAmount; }
    const std::optional<Plan> &target() const { return m_target; }
    const QList<Plan> &candidates() const { return m_candidates; }
    const std::optional<Access> &currentOrder() const { return m_currentOrder; }
    const std::optional<QString> &requestedPid() const { return m_requestedPid; }
    const std::optional<qint64> &requestedDevices() const { return m_requestedDevices; }

    QString currentName() const;
    QString currentDetail() const;
    QString tradeInText() const;
    QStringList candidateTexts() const;
    QVariantList candidateVip() const;
    int targetIndex() const;
    // False without a target, so the view needs no hasTarget() test before it.
    bool targetVip() const { return m_target && m_target->type == QLatin1String("vip"); }
    bool hasTarget() const { return m_target.has_value(); }
    int devices() const { return m_devices; }
    // A plan's own devices; 0 reads as 1.
    static int planDevices(const Plan &plan) { return DeviceCount::own(plan); }
    bool canRemoveDevice() const;
    bool canAddDevice() const;
    QString deviceLabel() const;
    double total() const;
    double difference() const;
    QString totalText() const;
    QString differenceText() const;
    // "" unless the difference is below the smallest amount.
    QString minAmountText() const;
    bool canUpgrade() const;
    QVariantMap labels() const;

    // On first show and at every change of the user model.
    void onDependenciesChanged();
    QCoro::Task<> load();
    std::optional<Plan> targetPlan(const std::optional<QString> &currentPid);
    QCoro::Task<> fetchDiscount(bool silent = false);
    void selectPlan(const Plan &plan);
    Q_INVOKABLE void chooseCandidate(int index);
    Q_INVOKABLE void addDevice();
    Q_INVOKABLE void removeDevice();
    // A void entry for QML; C++ code that wants to wait for the end can await onUpgradePressed()
    // instead.
    Q_INVOKABLE void upgradePressed();
    QCoro::Task<> onUpgradePressed();
    // The method is taken by value because a coroutine's reference parameter could dangle once the
    // body is suspended and the caller's string is gone.
    QCoro::Task<> payWithMethod(QString method);
    Q_INVOKABLE void openStore();

Q_SIGNALS:
    // One emit makes QML read all bound properties again, so the getters should stay cheap.
    void changed();

private:
    QString token() const;
    void afterChange();

    Models m_models;
    std::optional<Plan> m_target;
    // Starts at 0, which is no usable count: planDevices() turns a plan's own 0 into 1.
    int m_devices = 0;
    QList<Plan> m_candidates;
    bool m_loading = false;
    // Starts true, so the page is not turned away before anything has been checked. As false is
    // final, set it only on a definite answer.
    bool m_upgradeable = true;
    bool m_dynamicDiscount = false;
    // Unset means no figure is known, which is not the same as a trade-in worth 0.
    std::optional<double> m_tradeIn;
    std::optional<double> m_serverPrice;
    int m_maxExtraDevices = DeviceCount::kDefaultMaxExtra;
    // With the starting value of 10.0, a difference of 9.5 counts as too small and one of exactly
    // 10.0 does not.
    double m_minAmount = 10.0;
    // The orders and the user are held by value: they stay as they were when copied and do not
    // follow later changes in the models.
    std::optional<Access> m_currentOrder;
    std::optional<Access> m_upgradeOrder;
    std::optional<User> m_user;
    std::optional<QString> m_requestedPid;
    std::optional<qint64> m_requestedDevices;
    bool m_paying = false;
};
