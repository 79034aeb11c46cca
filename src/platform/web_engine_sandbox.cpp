/*
 * Sets the web engine's sandbox switch in this process's environment when the effective user is
 * root.
 */
#include "platform/web_engine_sandbox.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

bool disableWebEngineSandboxForRoot()
{
    // A variable that is already set is left as it is, whatever its value, and the result is
    // false.
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    return true;
}
