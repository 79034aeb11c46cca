#pragma once

#include "shell/routes/route_args.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Router;
class UserModel;

// The user names of this device, one of them selected, and the way back to
// the sign-in page with it.
class RecoverUsernamePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
    Q_PROPERTY(QString selected READ selected WRITE select NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

public:
    RecoverUsernamePageState(Router *router, RecoverUsernameArgs args, QObject *parent = nullptr);

    // Default: the root view's model. Loads when set.
    void setUserModel(UserModel *model);

    QStringList names() const { return m_names; }
    QString selected() const { return m_selected; }
    void select(const QString &name);
    bool loading() const { return m_loading; }
    QString buttonLabel() const;

    QCoro::Task<> loadUsernames();
    // Hands the selected name (or "" for a masked one) to the sign-in page
    // and closes this page.
    Q_INVOKABLE void finish();
    Q_INVOKABLE QString text(const QString &key) const;
    Q_INVOKABLE QString textFirst(const QStringList &keys) const;

Q_SIGNALS:
    void changed();

private:
    UserModel *userModel() const;

    QPointer<Router> m_router;
    RecoverUsernameArgs m_args;
    QPointer<UserModel> m_userModel;
    QStringList m_names;
    QString m_selected;
    bool m_loading = false;
};
