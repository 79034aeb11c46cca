#pragma once

#include "share/points_history.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class UserModel;

// The rows of the history table, in stored order.
class PointsHistoryRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the points history page")
public:
    enum Role { DateRole = Qt::UserRole + 1, ActivityRole, PointsRole, CardNoRole, ChipRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(QList<HistoryRow> rows);
    const QList<HistoryRow> &rows() const { return m_rows; }

private:
    QList<HistoryRow> m_rows;
};

// The signed-in user's points history as a table, newest first. Each
// opening loads it once; a sign-in while it is open loads it too.
class PointsHistoryPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList headers READ headers NOTIFY changed)
    Q_PROPERTY(PointsHistoryRows *rows READ rows CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit PointsHistoryPageState(UserModel *user, QObject *parent = nullptr);

    QString title() const;
    QStringList headers() const;
    PointsHistoryRows *rows() const { return m_rows; }
    bool loading() const;
    bool loadDue() const { return m_loadDue; }

    // Runs on the first show and on every change of the user model.
    void loadIfDue();
    Q_INVOKABLE void openGiftCode(const QString &cardNo);

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    QPointer<UserModel> m_user;
    QPointer<PointsHistory> m_history;
    PointsHistoryRows *m_rows;
    bool m_loadDue = false;
    bool m_signedIn = false;
    bool m_askedForAccount = false;
};
