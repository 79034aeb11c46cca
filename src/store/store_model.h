#pragma once

#include "store/plan.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class ApiService;
class UserModel;

// The plan catalogue, shared by every screen, and the checkout request.
// Notifies after a load (not after a pay, not after a reset).
class StoreModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool paying READ isPaying NOTIFY changed)

public:
    using ErrorCallback = std::function<void(std::exception_ptr)>;
    using PlansCallback = std::function<void(const QList<Plan> &)>;
    using ReplyCallback = std::function<void(const QJsonObject &)>;

    explicit StoreModel(ApiService *api, QObject *parent = nullptr);

    ApiService *api() const { return m_api; }
    bool isLoading() const { return loading; }
    bool isPaying() const { return paying; }
    // The user whose token pays and whose session a refused request ends.
    void setUserModel(UserModel *model) { m_userModel = model; }

    QJsonObject plansReply; // the data of the last plans reply
    QList<Plan> regularPlans;
    QList<Plan> vipPlans;
    QList<Plan> pointPlans;
    bool loading = false;
    bool paying = false;

    // Kinds: "" all, "buy" (any unknown kind too), "point". Skipped (and
    // completes at once) while the same kind loads or within `interval` of
    // its last load in this language. onPlans gets points, regular, VIP.
    QCoro::Task<> loadPlans(QString kind, std::optional<QString> token = std::nullopt,
        std::optional<std::chrono::milliseconds> interval = std::nullopt, PlansCallback onPlans = {},
        ErrorCallback onError = {});
    static QCoro::Task<QJsonObject> fetchPrices(ApiService &api, QString kind, QString token);
    // Forgets the plans and their load times in every language; no
    // notification.
    void reset();

    // One pay at a time: a second call while one runs sends nothing and
    // calls nothing back. `context` is the calling page (none: the root
    // view). The task completes on every path, so a caller can close its
    // overlay after it whichever callback ran.
    QCoro::Task<> pay(ErrorCallback onError, QString method, QJsonObject fields, ReplyCallback onReply,
        QPointer<QObject> context = {});
    static QCoro::Task<QJsonObject> payV3(ApiService &api, QString token, QString method, QJsonObject fields);
    static QCoro::Task<QJsonObject> payLegacy(
        ApiService &api, QString token, QString method, QJsonObject fields);
    // The coupon check, shaped like pay: without a live context nothing is
    // sent; errors go through handleError without a notification.
    QCoro::Task<> checkCoupons(
        QPointer<QObject> context, ErrorCallback onError, QJsonObject fields, ReplyCallback onResult);
    // The message of a refused pay reason, per flavour.
    static QString payReasonMessage(const QString &reason, bool legacy);

    // Redeems a gift-card or store-credit code for the signed-in user, then
    // refreshes the user. onDone runs first on every path, a missing root
    // view included; a failed refresh after the redeem is no failure.
    QCoro::Task<> redeemCode(
        QString code, ErrorCallback onError, std::function<void()> onDone, ReplyCallback onSuccess);

    void handleError(std::exception_ptr error, const ErrorCallback &onError, bool notify = true,
        const std::function<void()> &before = {});

    // Points first, then regular, then VIP, each in store order.
    QList<Plan> allPlans() const { return pointPlans + regularPlans + vipPlans; }
    // Weight up, then price in cents down, then pid (a whole number) down.
    static bool plansInOrder(const Plan &a, const Plan &b);

Q_SIGNALS:
    void changed();

private:
    QString currentToken() const;
    struct ReplyHandling
    {
        // With the reply's data; a throw here fails the request too.
        ReplyCallback onData;
        ErrorCallback onError;
        bool notify = false;
        std::function<void()> beforeError;
    };
    // Awaits one store request: its data (after onData), or none after a
    // failure, which goes to handleError, or once the model went.
    QCoro::Task<std::optional<QJsonObject>> finishRequest(
        QCoro::Task<QJsonObject> request, ReplyHandling handling);

    ApiService *m_api = nullptr;
    QPointer<UserModel> m_userModel;
};
