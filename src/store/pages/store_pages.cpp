#include "store/pages/store_pages.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_table.h"
#include "store/pages/agent_page_state.h"
#include "store/pages/coupon_center_page_state.h"
#include "store/pages/payment_page_state.h"
#include "store/pages/payment_result_page_state.h"

void addStorePages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("paymentPending"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            const RootModels models = rootModels();
            return { QStringLiteral("PaymentPage"),
                new PaymentPageState(std::get<PaymentArgs>(args), models.user, models.access) };
        });
    env.pages.insert(QStringLiteral("paymentStatus"),
        [](const RouteEnv &, Router &, const RouteState &, const RouteArgs &args) -> RoutePage {
            return { QStringLiteral("PaymentResultPage"),
                new PaymentResultPageState(std::get<PaymentStatusArgs>(args)) };
        });
    for (const char *name : { "couponCenter", "redeem" }) {
        env.pages.insert(QLatin1String(name),
            [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
                const RootModels models = rootModels();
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
}
