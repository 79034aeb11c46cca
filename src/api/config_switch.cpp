/*
 * Reads a configuration value as an on/off switch through the shared truthiness test.
 */
#include "api/config_switch.h"

#include "api/config_consts.h"
#include "core/helpers.h"

bool configSwitchOn(const QString &key)
{
    return isTruthy(ConfigConsts::value(key));
}
