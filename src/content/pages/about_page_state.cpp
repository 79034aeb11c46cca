/*
 * Supplies the about page with translated texts, role-dependent switches and the manual update
 * check. Values are computed on each read from shared models, and one `changed` signal, raised
 * when the locale or the user model changes, makes the page read them again. The developer view
 * comes from the service registry, which must hold it before this object is built.
 */
#include "content/pages/about_page_state.h"

#include "account/user_model.h"
#include "api/remote_config.h"
#include "content/pages/update_check.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/routes/root_models.h"

namespace {
// Null while there is no user; callers must check, and the role switches then read false.
UserModel *users()
{
    return rootModels().user.data();
}
} // namespace

AboutPageState::AboutPageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_developer(ServiceRegistry::instance().get<DeveloperView>())
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &AboutPageState::changed);
    if (UserModel *user = users())
        connect(user, &UserModel::changed, this, &AboutPageState::changed);
}

QString AboutPageState::logoPath() const
{
    // The placeholders are returned unfilled; whoever loads the image has to fill them.
    return QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
}

QString AboutPageState::versionText() const
{
    return LocaleModel::instance().translate(QStringLiteral("version_current"), std::nullopt,
        { { QStringLiteral("version"), AppValues::appVersion() } });
}

QString AboutPageState::intentText() const
{
    return LocaleModel::instance().translate(QStringLiteral("app_intent"));
}

QString AboutPageState::checkLabel() const
{
    return LocaleModel::instance().translate(QStringLiteral("update_check"));
}

bool AboutPageState::showCheckButton() const
{
    return !RemoteConfig::appReviewMode();
}

bool AboutPageState::tablet() const
{
    // An unknown device type counts as no tablet.
    return AppValues::deviceContext().isTablet.value_or(false);
}

bool AboutPageState::showDeveloper() const
{
    UserModel *user = users();
    return user && user->hasRole(QStringLiteral("admin"));
}

bool AboutPageState::showDiagnostics() const
{
    UserModel *user = users();
    // Testers see the diagnostics but not the developer view; administrators see both.
    return user && (user->hasRole(QStringLiteral("admin")) || user->hasRole(QStringLiteral("tester")));
}

QString AboutPageState::developerView() const
{
    return m_developer.view();
}

void AboutPageState::checkForUpdate()
{
    UpdateCheckOptions options;
    options.respectChannel = false;
    // Runs on its own, so the event below is logged without knowing the outcome.
    spawnGuarded(UpdateCheck::checkForUpdate(options));
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("check_update"));
}

QObject *AboutPageState::makeDeveloperState()
{
    return m_developer.makeState(m_router, this);
}
