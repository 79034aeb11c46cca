/*
 * Answers through the root navigator key on every call and holds no state of its own, so it
 * follows whichever root view is mounted.
 */
#include "app/root_view_screen.h"

#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"

bool RootViewScreen::isShown() const
{
    return rootNavigatorKey().currentNavigator() != nullptr;
}

void RootViewScreen::returnHome()
{
    Router *router = rootNavigatorKey().currentRouter();
    if (!router)
        return;
    if (router->location() != router->namedLocation(QStringLiteral("home")))
        router->goNamed(QStringLiteral("home"));
    // Closes every dialog or overlay still open on the root navigator.
    RouterNavigator *root = router->rootNavigator();
    // The test looks at the stack depth, not at the entry: from a depth of 3, two entries go and
    // the bottom one stays.
    router->popUntil([root](const RouterEntry &) { return root->depth() <= 1; });
}

void registerRootViewScreen()
{
    ServiceRegistry::instance().registerInstance<RootScreen>(new RootViewScreen);
}
