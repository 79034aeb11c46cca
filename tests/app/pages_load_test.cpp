/*
 * Builds six page states and loads the QML view of each under two brands and two languages, 24
 * loads in all. Brand, language and theme are process-wide, so they are switched before the pages
 * of a combination are made and put back after the test. The states get null or empty
 * collaborators, since only loading is tested.
 */
#include "app/app_graph.h"
#include "app/shell_wiring.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/pages/init_page_state.h"
#include "platform/service_registry.h"
#include "shell/pages/home_page_state.h"
#include "shell/pages/navigation_shell_state.h"
#include "shell/pages/not_found_page_state.h"
#include "shell/theme/brand_theme.h"
#include "store/pages/payment_page_state.h"
#include "store/pages/payment_result_page_state.h"
#include "tests/support/page_test.h"

#include <functional>

// Every page of a route loads without a QML warning, in both brands and both
// languages; the page states do no work here.
class PagesLoad : public PageTest
{
protected:
    // Restores the shared values even when an assertion ends the test halfway, for instance under
    // "tesmo" and "zh_hans"; later tests would otherwise inherit them.
    void TearDown() override
    {
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        InitPageState::setAutoStart(true);
        PageTest::TearDown();
    }
};

TEST_F(PagesLoad, EveryRoutePageInEveryBrandAndLanguage)
{
    // Has to come before the first InitPageState is made, or that page would begin its start-up
    // work.
    InitPageState::setAutoStart(false);
    // Lets the shell wiring register over instances that are already in the registry.
    ServiceRegistry::instance().setAllowReassignment(true);
    wireShell(AppBoundaries {}, nullptr);
    // Holds factories and not objects, because a state is destroyed with its view and each
    // combination needs a fresh one.
    const std::vector<std::pair<QString, std::function<QObject *()>>> pages {
        { QStringLiteral("InitPage"), [] { return new InitPageState; } },
        { QStringLiteral("HomePage"), [] { return new HomePageState; } },
        { QStringLiteral("NotFoundPage"), [] { return new NotFoundPageState(nullptr, {}); } },
        { QStringLiteral("NavigationShell"), [] { return new NavigationShellState(nullptr); } },
        { QStringLiteral("PaymentPage"),
            [] {
                PaymentArgs args;
                args.payment = { { QStringLiteral("oid"), QStringLiteral("ord-1") },
                    { QStringLiteral("expire"), QStringLiteral("30") } };
                return new PaymentPageState(args, nullptr, nullptr);
            } },
        { QStringLiteral("PaymentResultPage"),
            [] { return new PaymentResultPageState(PaymentStatusArgs {}); } },
    };
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            // Brand and language are set before the theme reset and before a state is made, so no
            // page is built from the previous combination's values.
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            resetBrandTheme();
            for (const auto &[view, make] : pages) {
                // Names the failing load, for example "tesmo/zh_hans/HomePage".
                SCOPED_TRACE((brand + QLatin1Char('/') + lang + QLatin1Char('/') + view).toStdString());
                QObject *state = make();
                QQuickItem *item = loadPage(view, state);
                // A view that fails to load ends the whole test, so the remaining combinations are
                // not tried.
                ASSERT_NE(item, nullptr);
                // The harness deletes the view; the state goes with it.
                state->setParent(item);
            }
        }
    }
}
