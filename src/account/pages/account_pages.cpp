#include "account/pages/account_pages.h"

#include "account/pages/login_page_state.h"
#include "shell/routes/route_table.h"

void addAccountPages(RouteEnv &env)
{
    env.pages.insert(QStringLiteral("login"),
        [](const RouteEnv &, Router &router, const RouteState &, const RouteArgs &args) -> RoutePage {
            const auto *login = std::get_if<LoginArgs>(&args);
            return { QStringLiteral("LoginPage"),
                new LoginPageState(&router, login ? *login : LoginArgs {}) };
        });
}
