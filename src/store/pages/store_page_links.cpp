#include "store/pages/store_page_links.h"

#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "platform/url_launcher.h"
#include "shell/dialogs/dialog_host.h"

#include <QUrl>

namespace {
// The session token goes only to the service's own hosts over https.
bool takesToken(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    QStringList hosts = activeHosts();
    hosts << currentApiHost() << configValue(QStringLiteral("official_web_domain"));
    for (const QString &host : hosts) {
        const QUrl known(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host);
        if (!host.isEmpty() && known.host().compare(url.host(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString fillLinkDefault(const QString &link, const QVariantMap &extras)
{
    return fillPlaceholders(link, extras, takesToken(link) ? PlaceholderUse::Link : PlaceholderUse::Display);
}

bool launchable(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return !link.isEmpty() && url.isValid() && !url.scheme().isEmpty()
        && url.scheme() != QLatin1String("file");
}

QCoro::Task<bool> canOpenDefault(QString link, bool placeholdersFilled)
{
    if (!placeholdersFilled)
        link = fillLinkDefault(link, {});
    co_return launchable(link);
}

QCoro::Task<bool> openLinkDefault(QString link, StorePageLinks::LinkOptions options)
{
    if (!options.placeholdersFilled)
        link = fillLinkDefault(link, {});
    if (!launchable(link))
        co_return false;
    const QUrl url(link);
    QJsonObject params { { QStringLiteral("url"),
        url.scheme() + QStringLiteral("://") + url.host() + portSuffix(url) + url.path() } };
    for (auto it = options.extraParams.begin(); it != options.extraParams.end(); ++it)
        params.insert(it.key(), it.value());
    ApiService::instance().logEvent(
        options.type.isEmpty() ? QStringLiteral("launch_url") : options.type, params);
    UrlLauncher::instance().launch(url);
    co_return true;
}

void openRouteDefault(QObject *, const QString &name, const QVariantMap &params, StorePageLinks::Open how)
{
    Router *router = DialogHost::router();
    if (!router)
        return;
    const QString location = router->namedLocation(name);
    switch (how) {
    case StorePageLinks::Open::Push:
        router->push(location, params);
        break;
    case StorePageLinks::Open::Replace:
        router->pushReplacement(location, params);
        break;
    case StorePageLinks::Open::Go:
        router->go(location, params);
        break;
    }
}

void closePageDefault(QObject *context)
{
    Router *router = DialogHost::router();
    if (!router || !context)
        return;
    RouterEntry *current = router->currentPage();
    if (current && current->state() == context && router->canPop())
        router->pop();
}

StorePageLinks defaults()
{
    return StorePageLinks { openRouteDefault, openLinkDefault, canOpenDefault, closePageDefault,
        fillLinkDefault };
}
} // namespace

StorePageLinks &storePageLinks()
{
    static StorePageLinks links = defaults();
    return links;
}

void resetStorePageLinks()
{
    storePageLinks() = defaults();
}
