/*
 * Gathers the pages of seven subsystems into one route environment. The root view sets the
 * environment's callbacks before this call and builds its routes from it afterwards.
 */
#include "app/app_pages.h"

#include "account/pages/account_pages.h"
#include "connection/pages/connection_pages.h"
#include "content/pages/content_pages.h"
#include "core/pages/core_pages.h"
#include "share/pages/share_pages.h"
#include "shell/pages/shell_pages.h"
#include "store/pages/store_pages.h"

void addAppPages(RouteEnv &env)
{
    addCorePages(env);
    addConnectionPages(env);
    addShellPages(env);
    addStorePages(env);
    addAccountPages(env);
    addContentPages(env);
    addSharePages(env);
}
