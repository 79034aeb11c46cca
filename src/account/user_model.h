#pragma once

#include "core/user.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The signed-in user, shared by every screen. Notifies after every change.
class UserModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)

public:
    explicit UserModel(QObject *parent = nullptr);

    const std::optional<User> &user() const { return m_user; }
    void setUser(std::optional<User> user);

    // A current user with a real uid, a name and a token whose data says
    // "ok", or that the plan ran out ("not time", "not flow").
    bool isSignedIn() const;

Q_SIGNALS:
    void changed();

private:
    std::optional<User> m_user;
};
