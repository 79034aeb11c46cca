#include "app_pages.h"

#include "core_pages.h"
#include "shell_pages.h"

void addAppPages(RouteEnv &env)
{
    addCorePages(env);
    addShellPages(env);
}
