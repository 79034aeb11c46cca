/*
 * Looks the root screen up in the service registry on each call.
 */
#include "account/root_screen.h"

#include "platform/service_registry.h"

RootScreen &rootScreen()
{
    return ServiceRegistry::instance().get<RootScreen>();
}
