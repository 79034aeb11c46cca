/*
 * Hands the update wiring to the package host's static plugIn().
 */
#include "app/update_wiring.h"

#include "platform/update_package_host.h"

void connectUpdates()
{
    UpdatePackageHost::plugIn();
}
