/*
 * Fills a RouteEnv with factories that pair the name of a QML component with a freshly made state
 * object: one for unknown locations, one for the navigation shell and one for each page name.
 * Registering only stores the factories; a state is built when its factory is called, with the
 * Router handed over at that moment.
 */
#include "shell/pages/shell_pages.h"

#include "shell/pages/account_menu_page_state.h"
#include "shell/pages/country_page_state.h"
#include "shell/pages/home_page_state.h"
#include "shell/pages/languages_page_state.h"
#include "shell/pages/menu_page_state.h"
#include "shell/pages/navigation_shell_state.h"
#include "shell/pages/not_found_page_state.h"
#include "shell/pages/settings_page_state.h"
#include "shell/routes/route_table.h"

void addShellPages(RouteEnv &env)
{
    // The inner lambda copies the RouteEnv, because the text lookup may be called after this
    // factory has returned and a captured reference could dangle by then.
    env.notFound = [](const RouteEnv &env, Router &router) -> RoutePage {
        return { QStringLiteral("NotFoundPage"),
            new NotFoundPageState(&router, [env](const QString &key) { return routeText(env, key); }) };
    };
    env.shell = [](Router &router) -> RoutePage {
        return { QStringLiteral("NavigationShell"), new NavigationShellState(&router) };
    };
    env.pages.insert(QStringLiteral("home"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("HomePage"), new HomePageState(&router) };
        });
    // The router passed on here becomes the page's own navigator, on which the device list opens.
    // The state gets no QObject parent, so its lifetime is up to whoever receives the RoutePage.
    env.pages.insert(QStringLiteral("setting"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("SettingsPage"), new SettingsPageState(&router) };
        });
    env.pages.insert(QStringLiteral("languages"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("LanguagesPage"), new LanguagesPageState() };
        });
    env.pages.insert(QStringLiteral("country"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("CountryPage"), new CountryPageState() };
        });
    env.pages.insert(QStringLiteral("menu"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("MenuPage"), new MenuPageState(&router) };
        });
    env.pages.insert(QStringLiteral("accountMenu"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("AccountMenuPage"), new AccountMenuPageState() };
        });
}
