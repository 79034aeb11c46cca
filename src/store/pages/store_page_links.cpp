/*
 * Passes calls from the store pages on to the application's shared route and link functions,
 * translating the local options into theirs. The leading :: picks the shared function over the
 * member of the same name; without it openRoute and openLink would name themselves.
 */
#include "store/pages/store_page_links.h"

#include "content/link_opener.h"
#include "platform/router.h"
#include "platform/router_entry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/routes/open_route.h"

namespace {
Router *routerOf(QObject *)
{
    return DialogHost::router();
}

} // namespace

void StorePageLinks::openRoute(QObject *context, const QString &name, const QVariantMap &params, Open how)
{
    OpenRouteOptions options;
    options.params = params;
    options.replace = how == Open::Replace;
    options.go = how == Open::Go;
    ::openRoute(name, routerOf(context), std::move(options));
}

QCoro::Task<bool> StorePageLinks::openLink(QString link, LinkOptions options)
{
    ::LinkOptions linkOptions;
    linkOptions.placeholdersFilled = options.placeholdersFilled;
    linkOptions.extraParams = options.extraParams.toVariantMap();
    // An empty type leaves the default of the shared options in place.
    if (!options.type.isEmpty())
        linkOptions.type = options.type;
    linkOptions.launcherAnswer = options.launcherAnswer;
    co_return co_await ::openLink(std::move(link), std::move(linkOptions));
}

QCoro::Task<bool> StorePageLinks::canOpenLink(QString link, bool placeholdersFilled)
{
    co_return co_await ::canOpenLink(std::move(link), placeholdersFilled);
}

void StorePageLinks::closePage(QObject *context)
{
    Router *router = DialogHost::router();
    if (!router || !context)
        return;
    // The page is popped only while it is the current one, so a late call from a page already
    // covered does not close the page above it.
    RouterEntry *current = router->currentPage();
    if (current && current->state() == context && router->canPop())
        router->pop();
}

QString StorePageLinks::fillLink(const QString &link, const QVariantMap &extras)
{
    return fillLinkPlaceholders(link, extras);
}
