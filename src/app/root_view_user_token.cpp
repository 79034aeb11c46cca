/*
 * Reads the token from the followed model at each request, so a changed user or token is picked up
 * without another follow().
 */
#include "app/root_view_user_token.h"

#include "account/user_model.h"
#include "app/app_source_registration.h"

QString RootViewUserToken::userToken() const
{
    if (!m_user || !m_user->user())
        return {};
    return m_user->user()->token;
}

void RootViewUserToken::follow(UserModel *user)
{
    m_user = user;
}

void RootViewUserToken::leave(const UserModel *user)
{
    // After follow(A) and follow(B), a late leave(A) changes nothing, so B's token stays in use.
    if (m_user == user)
        m_user = nullptr;
}

void registerRootViewUserToken()
{
    // A second build keeps the source, so a view started before it stays.
    registerAppSourceOnce<RootViewUserToken, ApiUserToken>();
}

RootViewUserToken &rootViewUserToken()
{
    return appSource<RootViewUserToken, ApiUserToken>(
        QStringLiteral("ApiUserToken is not the app's root view token"));
}

RootViewUserToken *findRootViewUserToken()
{
    return findAppSource<RootViewUserToken, ApiUserToken>();
}
