#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Router;
class UserModel;

// The signed-in user's account page: the greeting, the kind and its badge,
// the way to account management, and the deletion entry. The plan card and
// the plans list below the badge come from the store pages.
class AccountPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString accountKind READ accountKind NOTIFY changed)
    Q_PROPERTY(bool deleteAllowed READ deleteAllowed CONSTANT)
    Q_PROPERTY(bool justDeleted READ justDeleted NOTIFY changed)
    Q_PROPERTY(QString badgePath READ badgePath NOTIFY changed)

public:
    AccountPageState(Router *router, QObject *parent = nullptr);

    // Default: the root view's.
    void setUserModel(UserModel *model);

    QString displayName() const { return m_displayName; }
    QString accountKind() const { return m_accountKind; }
    bool deleteAllowed() const { return m_deleteAllowed; }
    bool justDeleted() const { return m_justDeleted; }
    QString badgePath() const;

    // Reads the user again; the tour while signed in, else (after the
    // frame) the account-required dialog.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openManage();
    Q_INVOKABLE void deleteAccount();
    Q_INVOKABLE QString text(const QString &key, const QVariantMap &extras = {}) const;

Q_SIGNALS:
    void changed();

private:
    UserModel *userModel() const;

    QPointer<Router> m_router;
    QPointer<UserModel> m_userModel;
    QMetaObject::Connection m_userConnection;
    QString m_displayName;
    QString m_accountKind = QStringLiteral("free");
    bool m_deleteAllowed = false;
    bool m_justDeleted = false;
    bool m_requiredPending = false;
};
