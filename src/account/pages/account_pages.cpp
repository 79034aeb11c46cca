/*
 * Fills the route environment with one factory per account page. Each factory picks the arguments
 * it understands out of the variant and returns the name of the QML view together with a new state
 * object for it. Registering builds no page; a state is made each time its factory is called, with
 * the router of that call.
 */
#include "account/pages/account_pages.h"

#include "account/pages/device_unbind_page_state.h"
#include "account/pages/account_page_state.h"
#include "account/pages/login_page_state.h"
#include "account/pages/recover_username_page_state.h"
#include "account/pages/register_page_state.h"
#include "account/pages/verify_code_page_state.h"
#include "shell/routes/route_table.h"

void addAccountPages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("login"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            // get_if gives null when the route carries another kind of arguments, and the page
            // then starts with default LoginArgs.
            const auto *login = std::get_if<LoginArgs>(&args);
            // No parent is passed to the state, which goes to the caller inside the RoutePage; the
            // factories below do the same.
            return { QStringLiteral("LoginPage"),
                new LoginPageState(&router, login ? *login : LoginArgs {}) };
        });
    env.pages.insert(QStringLiteral("recoverUsername"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            const auto *recover = std::get_if<RecoverUsernameArgs>(&args);
            return { QStringLiteral("RecoverUsernamePage"),
                new RecoverUsernamePageState(&router, recover ? *recover : RecoverUsernameArgs {}) };
        });
    env.pages.insert(QStringLiteral("unbind"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            // The route key and the view name are separate: "unbind" leads to DeviceUnbindPage.
            const auto *unbind = std::get_if<UnbindArgs>(&args);
            return { QStringLiteral("DeviceUnbindPage"),
                new DeviceUnbindPageState(&router, unbind ? *unbind : UnbindArgs {}) };
        });
    env.pages.insert(QStringLiteral("code"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            // Missing CodeArgs do not stop the page: it opens with a default set.
            const auto *code = std::get_if<CodeArgs>(&args);
            return { QStringLiteral("VerifyCodePage"),
                new VerifyCodePageState(&router, code ? *code : CodeArgs {}) };
        });
    env.pages.insert(QStringLiteral("register"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            const auto *reg = std::get_if<RegisterArgs>(&args);
            return { QStringLiteral("RegisterPage"),
                new RegisterPageState(&router, reg ? *reg : RegisterArgs {}) };
        });
    // Ignores the route arguments, as the page reads its user from the user model.
    env.pages.insert(QStringLiteral("account"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &) -> RoutePage {
            return { QStringLiteral("AccountPage"), new AccountPageState(&router) };
        });
}
