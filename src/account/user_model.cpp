#include "account/user_model.h"

UserModel::UserModel(QObject *parent)
    : QObject(parent)
{ }

void UserModel::setUser(std::optional<User> user)
{
    m_user = std::move(user);
    // Links and texts filled outside the view tree read the user from here.
    setCurrentUser(m_user);
    Q_EMIT changed();
}

bool UserModel::isSignedIn() const
{
    if (!m_user)
        return false;
    const User &user = *m_user;
    if (!user.uid || user.uid->isEmpty() || *user.uid == QLatin1String("0"))
        return false;
    if (!user.name || user.name->isEmpty() || user.token.isEmpty())
        return false;
    const QString status = user.data.value(QStringLiteral("status")).toString();
    const QString reason = user.data.value(QStringLiteral("reason")).toString();
    return status == QLatin1String("ok") || reason == QLatin1String("not time")
        || reason == QLatin1String("not flow");
}
