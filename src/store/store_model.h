#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class ApiService;

// The plan catalogue, shared by every screen. Notifies after every change;
// loading and paying come with the store.
class StoreModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool paying READ isPaying NOTIFY changed)

public:
    explicit StoreModel(ApiService *api, QObject *parent = nullptr);

    ApiService *api() const { return m_api; }
    bool isLoading() const { return loading; }
    bool isPaying() const { return paying; }
    // Forgets the loaded plans (sign-out) and notifies.
    void reset();

    QJsonObject pricesReply; // the last plan-price reply
    // Plans as received, until the plan record exists.
    QJsonArray regularPlans;
    QJsonArray vipPlans;
    QJsonArray pointPlans;
    bool loading = false; // while a plan load runs
    bool paying = false; // while a payment call runs

Q_SIGNALS:
    void changed();

private:
    ApiService *m_api = nullptr;
};
