/*
 * Fetches the shared models from the source registered in the service registry, afresh on each
 * call.
 */
#include "shell/routes/root_models.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "connection/node_model.h"
#include "core/locale_model.h"
#include "platform/service_registry.h"
#include "store/store_model.h"

RootModels rootModels()
{
    return ServiceRegistry::instance().get<RootModelsSource>().models();
}
