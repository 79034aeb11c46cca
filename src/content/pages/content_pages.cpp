/*
 * Fills env.pages with one maker per route name. When its route opens, a maker returns the name of
 * a QML view together with a freshly allocated state object for it. The makers capture nothing, so
 * what they need comes from their arguments or from rootModels() at the moment of the call. The
 * contact and help routes share one state class and differ only in the view.
 */
#include "content/pages/content_pages.h"

#include "account/user_model.h"
#include "content/pages/about_page_state.h"
#include "content/pages/backup_domain_dialog_state.h"
#include "content/pages/faq_page_state.h"
#include "content/pages/in_app_messages_page_state.h"
#include "content/pages/top_sites_panel_state.h"
#include "content/pages/web_page_state.h"
#include "platform/guarded_zone.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_table.h"

void addContentPages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("about"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("AboutPage"), new AboutPageState(&router) };
        });
    env.pages.insert(QStringLiteral("inAppMessage"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            // The user model is read when the mailbox opens, not when the routes are registered.
            return { QStringLiteral("InAppMessagesPage"),
                new InAppMessagesPageState(&router, rootModels().user) };
        });
    env.pages.insert(QStringLiteral("faq"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            // get_if gives null when the route carries other arguments or none; a default FaqArgs
            // then opens the page without a question.
            const FaqArgs *faq = std::get_if<FaqArgs>(&args);
            return { QStringLiteral("FaqPage"), new FaqPageState(&router, faq ? *faq : FaqArgs {}) };
        });
    env.pages.insert(QStringLiteral("contact"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("ContactPage"), new SupportMenuPageState(&router) };
        });
    env.pages.insert(QStringLiteral("helpMenu"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("HelpPage"), new SupportMenuPageState(&router) };
        });
    env.pages.insert(QStringLiteral("topSites"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            // False means not a popup, so the constructor starts no countdown.
            return { QStringLiteral("TopSitesPanel"), new TopSitesPanelState(false) };
        });
    env.pages.insert(QStringLiteral("webPage"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            // Without WebPageArgs the page gets an empty address.
            const WebPageArgs *web = std::get_if<WebPageArgs>(&args);
            return { QStringLiteral("WebPage"), new WebPageState(web ? web->initUrl : QString()) };
        });
}
