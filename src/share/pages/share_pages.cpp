/*
 * Fills the route environment's page map with one factory per sharing page. A factory pairs a page
 * name with a newly allocated state object, and nothing is built until the factory is called.
 * Models and the preferences store are fetched inside the factories rather than captured at
 * registration, so addSharePages can run before they are in place.
 */
#include "share/pages/share_pages.h"

#include "account/user_model.h"
#include "core/prefs_store.h"
#include "platform/service_registry.h"
#include "share/pages/gift_card_page_state.h"
#include "share/pages/points_history_page_state.h"
#include "share/pages/refer_app_page_state.h"
#include "share/pages/referral_page_state.h"
#include "share/pages/share_poster_page_state.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_table.h"
#include "store/store_model.h"

namespace {
PrefsStore *prefs()
{
    // Looked up at every call, so a store registered after addSharePages ran is still found.
    return ServiceRegistry::instance().find<PrefsStore>();
}
} // namespace

void addSharePages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("share"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            const RootModels models = rootModels();
            // std::get throws when the route carries another argument type, so the "share" route
            // has to be opened with ShareArgs. The poster and gift code factories below depend on
            // their own argument types in the same way.
            return { QStringLiteral("ReferralPage"),
                new ReferralPageState(std::get<ShareArgs>(args), models.user, models.store) };
        });
    env.pages.insert(QStringLiteral("shareHistory"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("PointsHistoryPage"), new PointsHistoryPageState(rootModels().user) };
        });
    env.pages.insert(QStringLiteral("sharePoster"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            return { QStringLiteral("SharePosterPage"),
                new SharePosterPageState(std::get<SharePosterArgs>(args), rootModels().user, prefs()) };
        });
    env.pages.insert(QStringLiteral("giftCode"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            return { QStringLiteral("GiftCardPage"),
                new GiftCardPageState(std::get<GiftCodeArgs>(args), rootModels().user, prefs()) };
        });
    env.pages.insert(QStringLiteral("refer"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("ReferAppPage"), new ReferAppPageState };
        });
}
