#pragma once

#include "shell/routes/route_args.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>

class AnalyticsService;
class Router;
class UserModel;

// The devices bound to the account, one row per device map, with the texts
// each row shows.
class DeviceUnbindList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the device page")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        ModelRole,
        PlatformRole,
        LastUsedRole,
        CurrentRole,
        LoadingRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(const QVariantList &devices);
    const QVariantMap &at(int row) const { return m_rows.at(row); }
    int count() const { return int(m_rows.size()); }
    void setLoading(int row, bool loading);
    // The row with this token id, -1 when none.
    int rowOf(const QString &id) const;
    void removeRow(int row);

    // The last-used line of a device map.
    static QString lastUsedText(const QVariantMap &device);

private:
    QList<QVariantMap> m_rows;
};

// The device page: in the device-limit flow it signs in again with the
// token id of the row it unbinds; otherwise it loads the account's devices
// through one user refresh per sign-in and deletes the token of a row.
class DeviceUnbindPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(DeviceUnbindList *devices READ devices CONSTANT)
    // A user-state request is in flight: the progress bar shows and no
    // removal starts.
    Q_PROPERTY(bool requestRunning READ requestRunning NOTIFY requestRunningChanged)
    Q_PROPERTY(bool limitFlow READ limitFlow CONSTANT)

public:
    // How often the shared request mark is looked at while the page lives.
    static std::chrono::milliseconds markPollInterval;

    DeviceUnbindPageState(Router *router, UnbindArgs args, QObject *parent = nullptr);

    // Default: the root view's user model and the registered analytics.
    void setUserModel(UserModel *user);
    void setAnalytics(AnalyticsService *analytics);

    DeviceUnbindList *devices() { return &m_devices; }
    bool requestRunning() const { return m_requestRunning; }
    bool limitFlow() const { return m_args.login.has_value(); }
    bool refreshPending() const { return m_refreshPending; }

    // Runs when the page is inserted and on every user change.
    void dependenciesChanged();
    Q_INVOKABLE void unbind(int row);
    QCoro::Task<> unbindFlow(int row);
    QCoro::Task<> showUnbindMessage(std::exception_ptr error, bool leave = false);

    Q_INVOKABLE QString text(const QString &key) const;

Q_SIGNALS:
    void requestRunningChanged();
    // The result dialog opened, with its title and message (tests).
    void messageShown(const QString &title, const QString &message);

private:
    UserModel *userModel() const;
    void sampleMark();
    void logUnbind();

    QPointer<Router> m_router;
    UnbindArgs m_args;
    QPointer<UserModel> m_userModel;
    AnalyticsService *m_analytics = nullptr;
    DeviceUnbindList m_devices;
    QTimer m_markPoll;
    bool m_requestRunning = false;
    bool m_refreshPending = false;
    bool m_wasSignedIn = false;
    bool m_refreshRunning = false;
};
