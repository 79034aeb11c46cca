#include "app/app_pages.h"

#include "connection/pages/connection_pages.h"
#include "core/pages/core_pages.h"
#include "shell/pages/shell_pages.h"

void addAppPages(RouteEnv &env)
{
    addCorePages(env);
    addConnectionPages(env);
    addShellPages(env);
}
