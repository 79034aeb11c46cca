#pragma once

#include "core/access.h"

#include <QHash>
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

// The user's entitlements, shared by every screen: the active ones
// ("enable") and the others ("disable"), newest payment first. Notifies after
// every change. A load is tied to the user session it started in.
class AccessModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)

public:
    explicit AccessModel(ApiService *api, QObject *parent = nullptr);

    ApiService *api() const { return m_api; }
    bool isLoading() const { return loading; }
    // The user model whose current user the entitlements belong to.
    void setUserModel(UserModel *model) { m_userModel = model; }

    QJsonObject accessReply; // the "data" of the last entitlement-list reply
    QList<Access> enabledAccess;
    QList<Access> disabledAccess;
    bool loading = false;

    // One load at a time: a call for the token already loading is dropped,
    // a call for another token runs once after the running one. Never fails.
    QCoro::Task<> load(QString token, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // "order" and "upgrade" when the reply has them; empty on any failure.
    QCoro::Task<QHash<QString, Access>> fetchOrderAccess(
        QString oid, QString token, bool includeUpgrade = false);
    // The trade-in of an order for a plan and devices; the data map goes to
    // onData, any error through handleError (no notification) to onError.
    QCoro::Task<> fetchDiscount(QString oid, int devices, std::optional<QString> pid, QString token,
        std::function<void(const QJsonObject &)> onData, std::function<void(std::exception_ptr)> onError);
    // Cancels the upgrade away from `oid`. Confirmed: no error. Refused:
    // the error, after the model's error handler saw it (a refused session
    // has then taken the signed-out path).
    struct CancelResult
    {
        bool confirmed = false;
        std::exception_ptr error;
    };
    QCoro::Task<CancelResult> cancelUpgrade(QString oid, QString token);
    // Forgets every entitlement; no notification.
    void reset();
    void handleError(std::exception_ptr error, bool notify = true,
        const std::function<void(std::exception_ptr)> &onError = {});

    static QCoro::Task<QJsonObject> requestAccessList(
        ApiService &api, QString token, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // True when the server confirmed; raises otherwise.
    static QCoro::Task<bool> requestCancelUpgrade(ApiService &api, QString oid, QString token);
    static QCoro::Task<QJsonObject> requestOrderAccess(
        ApiService &api, QString oid, bool includeUpgrade, QString token);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadOnce(QString token, std::optional<std::chrono::milliseconds> timeout);

    ApiService *m_api = nullptr;
    QPointer<UserModel> m_userModel;
    QString m_loadingToken;
    std::optional<QString> m_queuedToken;
    std::optional<std::chrono::milliseconds> m_queuedTimeout;
};
