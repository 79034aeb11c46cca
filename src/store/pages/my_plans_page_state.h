#pragma once

#include "core/access.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AccessModel;
class AnalyticsService;
class UserModel;

// The user's orders as the my-plans view lists them: the enabled ones (the
// current order and those waiting), then the expired ones.
class MyPlanOrderList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the my-plans view")

public:
    enum Role {
        OidRole = Qt::UserRole + 1,
        NameRole,
        DaysRole,
        DevicesRole,
        PayTimeRole,
        KindRole,
        UpgradeRole
    };
    using QAbstractListModel::QAbstractListModel;

    struct Row
    {
        QString oid;
        QString name;
        QString days;
        QString devices;
        QString payTime;
        QString kind; // "current", "waiting" or "expired"
        bool upgradeActions = false;
    };
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

// The my-plans view: its orders, the radio choice of the current one and
// the plan switch. A refresh of the user and entitlements that cannot run
// at once runs at the next change of either model.
class MyPlansPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MyPlanOrderList *orders READ orders CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool asPage READ asPage CONSTANT)
    Q_PROPERTY(QString selectedOid READ selectedOid NOTIFY changed)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)

public:
    struct Models
    {
        QPointer<UserModel> user;
        QPointer<AccessModel> access;
        AnalyticsService *analytics = nullptr;
    };
    // Made by a view (the account page's column): the models of the mounted
    // root view, the first refresh once the event loop runs.
    explicit MyPlansPageState(QObject *parent = nullptr);
    explicit MyPlansPageState(Models models, QObject *parent = nullptr);

    MyPlanOrderList *orders() { return &m_orders; }
    bool loading() const;
    // The sibling brand shows a page of its own; the main one a column.
    bool asPage() const;
    QString selectedOid() const;
    bool refreshPending() const { return m_refreshPending; }
    bool switching() const { return m_switching; }
    const std::optional<QString> &currentOid() const { return m_currentOid; }
    int devicesInUse() const { return m_devicesInUse; }
    QVariantMap labels() const;

    // The day count of an order: whole days and "+" for a part day.
    static QString daysText(qint64 seconds);
    static QString payTimeText(const Access &order, bool enabled);

    void onDependenciesChanged();
    Q_INVOKABLE void chooseOrder(const QString &oid);
    QCoro::Task<> choose(QString oid);
    QCoro::Task<> confirmSwitch();
    // The buttons under the current order: the same plan with one device
    // more, and the upgrade page.
    Q_INVOKABLE void addDeviceTo(const QString &oid);
    Q_INVOKABLE void openUpgrade();
    // Whether an order carries the upgrade and add-device buttons.
    bool showsUpgradeActions(const Access &order) const;

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    Models m_models;
    MyPlanOrderList m_orders;
    bool m_refreshPending = false;
    bool m_wasSignedIn = false;
    bool m_switching = false;
    std::optional<QString> m_chosenOid;
    std::optional<QString> m_currentOid;
    int m_devicesInUse = 0;
};
