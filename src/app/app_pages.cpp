#include "app/app_pages.h"

#include "core/pages/core_pages.h"
#include "shell/pages/shell_pages.h"
#include "store/pages/store_pages.h"

void addAppPages(RouteEnv &env)
{
    addCorePages(env);
    addShellPages(env);
    addStorePages(env);
}
