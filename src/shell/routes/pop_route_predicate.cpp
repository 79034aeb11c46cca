/*
 * Tells whether an entry is the first one in the root or the shell navigator of the router that is
 * its parent.
 */
#include "shell/routes/pop_route_predicate.h"

#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"

bool popRoutePredicate(const RouterEntry &entry)
{
    const auto *router = qobject_cast<const Router *>(entry.parent());
    if (!router)
        return false;
    for (const RouterNavigator *navigator : { router->rootNavigator(), router->shellNavigator() }) {
        // Compares addresses, so only the very entry object matches.
        if (navigator && !navigator->entries().isEmpty() && navigator->entries().constFirst() == &entry)
            return true;
    }
    return false;
}
