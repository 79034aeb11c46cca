/*
 * Fills the route environment's page map with builders for the store routes, keyed by route name.
 * A builder captures nothing: when called, it looks up the root models or services it needs, turns
 * the route's arguments into a new page state, and returns that state with the name of the
 * component that shows it. Some states need a further call before they are returned, to start
 * loading or to take in the current models.
 */
#include "store/pages/store_pages.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "platform/service_registry.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_table.h"
#include "store/pages/agent_page_state.h"
#include "store/pages/coupon_center_page_state.h"
#include "store/pages/my_plans_page_state.h"
#include "store/pages/payment_page_state.h"
#include "store/pages/payment_result_page_state.h"
#include "store/pages/plan_upgrade_page_state.h"
#include "store/pages/store_page_state.h"

void addStorePages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("paymentPending"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            const RootModels models = rootModels();
            // std::get throws std::bad_variant_access when the route carries another kind of
            // arguments, so this route must be opened with PaymentArgs.
            return { QStringLiteral("PaymentPage"),
                new PaymentPageState(std::get<PaymentArgs>(args), models.user, models.access) };
        });
    env.pages.insert(QStringLiteral("paymentStatus"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            return { QStringLiteral("PaymentResultPage"),
                new PaymentResultPageState(std::get<PaymentStatusArgs>(args)) };
        });
    env.pages.insert(QStringLiteral("store"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            const RootModels models = rootModels();
            const ServiceRegistry &registry = ServiceRegistry::instance();
            // The first three are kept as QPointer and turn null if their model is destroyed. The
            // preferences and analytics are plain pointers, so those services must outlive the
            // page.
            StorePageState::Models pageModels { models.user, models.store, models.access,
                registry.find<PrefsStore>(), registry.find<AnalyticsService>() };
            auto *state = new StorePageState(std::get<StoreArgs>(args), pageModels);
            // Begins the configuration refresh and the plans load before the page is handed back.
            state->start();
            return { QStringLiteral("StorePage"), state };
        });
    env.pages.insert(QStringLiteral("planUpgrade"),
        [](const RouteEnv &, Router &, const RouteState &state, const RouteArgs &) -> RoutePage {
            const RootModels models = rootModels();
            // Read from the route state, not from the typed arguments as in the other builders, so
            // pid and devices arrive as loose variants and their types are checked here.
            const QVariantMap values = routeArgMap(state).values;
            std::optional<QString> pid;
            // A missing or null pid stays an empty optional; toString() alone would make it an
            // empty string.
            if (values.contains(QStringLiteral("pid")) && !values.value(QStringLiteral("pid")).isNull())
                pid = values.value(QStringLiteral("pid")).toString();
            // A whole number as it is, or a text read as a decimal integer.
            std::optional<qint64> devices;
            // The text " 3 " and the integer 3 both give 3. A missing value or a double such as
            // 3.0 matches neither branch and leaves devices unset.
            const QVariant wanted = values.value(QStringLiteral("devices"));
            if (wanted.metaType() == QMetaType::fromType<QString>())
                devices = integerOfText(wanted.toString().trimmed());
            else if (wanted.metaType() == QMetaType::fromType<int>()
                || wanted.metaType() == QMetaType::fromType<qlonglong>())
                devices = wanted.toLongLong();
            auto *page = new PlanUpgradePageState(pid, devices, { models.user, models.store, models.access });
            page->onDependenciesChanged();
            return { QStringLiteral("PlanUpgradePage"), page };
        });
    for (const char *name : { "couponCenter", "redeem" }) {
        // Both names share one builder, which doesn't look at the name it was reached by.
        env.pages.insert(QLatin1String(name),
            [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
                const RootModels models = rootModels();
                // Unlike std::get, get_if yields null for other argument kinds, so the page then
                // opens with default arguments instead of throwing.
                const auto *coupon = std::get_if<CouponCenterArgs>(&args);
                return { QStringLiteral("CouponCenterPage"),
                    new CouponCenterPageState(
                        &router, coupon ? *coupon : CouponCenterArgs {}, models.user, models.store) };
            });
    }
    env.pages.insert(QStringLiteral("agentPage"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            const auto *agent = std::get_if<AgentArgs>(&args);
            return { QStringLiteral("AgentPage"),
                new AgentPageState(&router, agent ? *agent : AgentArgs {}, rootModels().user) };
        });
    env.pages.insert(QStringLiteral("myPlans"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &) -> RoutePage {
            const RootModels models = rootModels();
            auto *page = new MyPlansPageState(
                { models.user, models.access, ServiceRegistry::instance().find<AnalyticsService>() });
            // Called before asPage() is read below to choose the component.
            page->onDependenciesChanged();
            // A page of its own only under the sibling brand.
            return { page->asPage() ? QStringLiteral("MyPlansPage") : QStringLiteral("MyPlansView"), page };
        });
}
