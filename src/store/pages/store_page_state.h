#pragma once

#include "shell/routes/route_args.h"
#include "store/device_count.h"
#include "store/pages/coupon_state.h"
#include "store/pages/plan_list_state.h"
#include "store/pages/store_checkout_analytics.h"
#include "store/plan.h"
#include "store/store_model.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AccessModel;
class AnalyticsService;
class PrefsStore;
class StoreModel;
class UserModel;

// The store page: two plan lists, the device count and totals of the chosen
// plan, the VIP hint and the checkout. The coupon field's state and the
// checkout's analytics are objects of their own that the page owns; the page
// runs the coupon check. One checkout or coupon check at a time (`busy`).
class StorePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(PlanListState *regularList READ regularList CONSTANT)
    Q_PROPERTY(PlanListState *vipList READ vipList CONSTANT)
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // No plans to show because the load failed: the page says so, offers a
    // retry, and tries again by itself so a server that returns brings it back.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString noticeBar READ noticeBar NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY changed)
    Q_PROPERTY(bool canRemoveDevice READ canRemoveDevice NOTIFY changed)
    Q_PROPERTY(bool canAddDevice READ canAddDevice NOTIFY changed)
    Q_PROPERTY(QString deviceLabel READ deviceLabel NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString struckTotalText READ struckTotalText NOTIFY changed)
    Q_PROPERTY(QString vipHint READ vipHint NOTIFY changed)
    Q_PROPERTY(bool couponEnabled READ couponEnabled NOTIFY changed)
    Q_PROPERTY(CouponState *coupon READ coupon CONSTANT)
    Q_PROPERTY(QString planDaysText READ planDaysText NOTIFY changed)
    Q_PROPERTY(bool showUpgradeButton READ showUpgradeButton NOTIFY changed)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)

public:
    struct Models
    {
        QPointer<UserModel> user;
        QPointer<StoreModel> store;
        QPointer<AccessModel> access;
        PrefsStore *prefs = nullptr;
        AnalyticsService *analytics = nullptr;
    };
    static constexpr int kDefaultPopupLimit = 3;

    StorePageState(StoreArgs args, Models models, QObject *parent = nullptr);
    ~StorePageState() override;

    PlanListState *regularList() const { return m_regular; }
    PlanListState *vipList() const { return m_vip; }
    int tab() const { return m_tab; }
    bool loading() const;
    bool busy() const { return m_busy; }
    QString noticeBar() const;
    bool hasSelection() const { return m_selected.has_value(); }
    const std::optional<Plan> &selectedPlan() const { return m_selected; }
    int deviceCount() const { return m_deviceCount; }
    int maxExtraDevices() const { return m_maxExtraDevices; }
    // A plan's own devices; 0 reads as 1 everywhere.
    static int planDevices(const Plan &plan) { return DeviceCount::own(plan); }
    bool canRemoveDevice() const;
    bool canAddDevice() const;
    QString deviceLabel() const;
    // Plan.price x devices / the plan's devices; 0 without a plan.
    double plainTotal() const;
    QString totalText() const;
    QString struckTotalText() const;
    std::optional<Plan> vipSamePriceCandidate() const;
    QString vipHint() const;
    bool couponEnabled() const;
    int planDiffPopupCount() const { return m_planDiffPopupCount; }
    int popupLimit() const;
    const std::optional<QString> &pendingPlanId() const { return m_pendingPlanId; }
    const std::optional<QString> &pendingPid() const { return m_pendingPid; }
    const std::optional<qint64> &requestedDevices() const { return m_requestedDevices; }

    CouponState *coupon() const { return m_coupon; }
    QString planDaysText() const;
    bool showUpgradeButton() const;
    QVariantMap labels() const;

private:
    StoreModel::ErrorCallback loadErrorHandler();
    // After a load: whether the page shows the failure, and the next try.
    void noteLoadResult(bool failed);

public:
    // The opening steps: the configuration refresh (then the shop popup and
    // the pending coupon) and the plans load (then the tour), side by side.
    void start();
    QCoro::Task<> refreshConfigThenPopup();
    QCoro::Task<> loadPlansThenTour();
    bool loadFailed() const { return m_loadFailed; }
    Q_INVOKABLE void retryLoad();
    // How long a failed load waits before the page tries again by itself.
    static std::chrono::milliseconds &loadRetryInterval();
    QCoro::Task<> showShopPopup();

    void selectPlan(const std::optional<Plan> &plan);
    Q_INVOKABLE void selectTab(int index);
    QCoro::Task<> planDiffPopup();
    Q_INVOKABLE void addDevice();
    Q_INVOKABLE void removeDevice();
    Q_INVOKABLE void checkoutPressed();
    QCoro::Task<> checkout();
    QCoro::Task<> pay(QString method);
    QCoro::Task<> sendCheckout(QStringList codes, int deviceCount, QString method, Plan plan);
    Q_INVOKABLE void openUpgrade();

    // The coupon check.
    Q_INVOKABLE void applyCoupon();
    // The page is uncovered again: a non-empty code is checked a frame later.
    Q_INVOKABLE void pageUncovered();
    QCoro::Task<> validateCoupons(QString currency = QStringLiteral("rmb"));
    // The data map, {"error": message} after a failure, or none when the
    // signed-out path took the failure over.
    QCoro::Task<std::optional<QJsonObject>> requestCouponCheck(QStringList codes, int deviceCount, Plan plan);
    QCoro::Task<> applyPendingCoupon();

    // The shared models changed: a new kind of user loads the plans again.
    void onDependenciesChanged();

Q_SIGNALS:
    void changed();

private:
    void rebuildLists();
    QString token() const;
    bool signedIn() const;
    // A checkout or coupon check may go out: signed in (else the account
    // prompt), nothing in flight and a plan chosen.
    bool maySend();
    void recheckCoupon();

    QPointer<PlanListState> m_regular;
    QPointer<PlanListState> m_vip;
    Models m_models;
    int m_tab = 0;
    std::optional<Plan> m_selected;
    int m_deviceCount = 0;
    int m_maxExtraDevices = DeviceCount::kDefaultMaxExtra;
    bool m_busy = false;
    bool m_pickingMethod = false;
    bool m_loadFailed = false;
    QTimer *m_loadRetry = nullptr;
    int m_planDiffPopupCount = 0;
    bool m_notShowAgain = false;
    QString m_userKind;
    std::optional<QString> m_pendingPlanId;
    std::optional<QString> m_pendingPid;
    std::optional<qint64> m_requestedDevices;
    QPointer<CouponState> m_coupon;
    StoreCheckoutAnalytics m_analytics;
};
