#include "app/root_view_user_token.h"

#include "account/user_model.h"
#include "platform/service_registry.h"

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
    if (m_user == user)
        m_user = nullptr;
}

void registerRootViewUserToken()
{
    // A second build keeps the source, so a view started before it stays.
    if (!findRootViewUserToken())
        ServiceRegistry::instance().registerInstance<ApiUserToken>(new RootViewUserToken);
}

RootViewUserToken &rootViewUserToken()
{
    auto *source = dynamic_cast<RootViewUserToken *>(&ServiceRegistry::instance().get<ApiUserToken>());
    if (!source)
        throw ServiceRegistryError(QStringLiteral("ApiUserToken is not the app's root view token"));
    return *source;
}

RootViewUserToken *findRootViewUserToken()
{
    return dynamic_cast<RootViewUserToken *>(ServiceRegistry::instance().find<ApiUserToken>());
}
