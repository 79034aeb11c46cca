/*
 * Asks the registered source afresh on each call, keeping no copy.
 */
#include "api/api_user_token.h"

#include "platform/service_registry.h"

QString apiUserToken()
{
    return ServiceRegistry::instance().get<ApiUserToken>().userToken();
}
