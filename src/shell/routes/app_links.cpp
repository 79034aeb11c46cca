/*
 * Turns the text of a link into moves of the root navigator. handleAppLink parses the link, may
 * swap it for its fallback, filters the query, replaces refused names and goes to the main
 * location at once. What has to come later, the return after a detour and the pushed pages, runs
 * in the follow coroutine, which checks the router again before each move. The start link and the
 * detour delay live in function-local statics shared by the whole process.
 */
#include "shell/routes/app_links.h"

#include "account/user_model.h"
#include "api/remote_config.h"
#include "content/version_compare.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "shell/routes/menu_items.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"

#include <QCoroTimer>
#include <QJsonValue>
#include <QPointer>

namespace {

std::chrono::milliseconds &detourDelay()
{
    static std::chrono::milliseconds delay { 50 };
    return delay;
}

// Names a link may not run: signing out stops the tunnel unasked, and a
// payment page opened from outside could show someone else's order. A name
// is compared after everything the way to a route may take off it on the
// road (percent escapes, the link opener's leading "#", slashes, case and
// the spellings the route names accept), so no written form slips past.
bool forbiddenName(const QString &name)
{
    QString bare = name;
    // Each round takes off one layer of escaping: "%256cogout" becomes "%6cogout", then "logout".
    // The loop stops early once no percent sign is left.
    for (int round = 0; round < 4 && bare.contains(QLatin1Char('%')); ++round)
        bare = QUrl::fromPercentEncoding(bare.toUtf8());
    bare = normalizeRouteName(bare.trimmed());
    qsizetype start = 0;
    while (start < bare.size()
        && (bare.at(start) == QLatin1Char('#') || bare.at(start) == QLatin1Char('/')
            || bare.at(start).isSpace()))
        ++start;
    // Normalized a second time, since a spelling may only be recognised once the leading marks are
    // gone, as in "#/logout".
    bare = normalizeRouteName(bare.mid(start));
    // Only letters and digits count, in lower case, so "payment-pending" and "PaymentPending" give
    // the same key.
    QString key;
    for (const QChar c : bare) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key == QLatin1String("logout") || key == QLatin1String("paymentpending");
}

// Cuts at the query and at the fragment, whichever comes first: "/store?id=3#top" and
// "/store#top?x" both give "/store".
QString pathOnly(const QString &location)
{
    const qsizetype cut = location.indexOf(QLatin1Char('?'));
    const QString path = cut < 0 ? location : location.left(cut);
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    return hash < 0 ? path : path.left(hash);
}

bool signedIn()
{
    UserModel *users = rootModels().user;
    return users && users->isSignedIn();
}

struct Push
{
    QString name;
    QVariantMap params;
};

// The arguments are taken by value because the coroutine can outlive its caller's frame once it
// suspends. The QPointer notices a router destroyed during the wait.
QCoro::Task<> follow(QPointer<Router> router, bool detour, QString target, QVariant extra, QList<Push> pushes)
{
    if (detour) {
        co_await QCoro::sleepFor(detourDelay());
        if (!router || !router->isMounted())
            co_return;
        router->go(target, extra);
    }
    for (const Push &push : pushes) {
        if (!router || !router->isMounted())
            co_return;
        OpenRouteOptions options;
        options.params = push.params;
        openRoute(push.name, router, options);
    }
}

} // namespace

std::chrono::milliseconds appLinkDetourDelay()
{
    return detourDelay();
}

void setAppLinkDetourDelay(std::chrono::milliseconds delay)
{
    detourDelay() = delay;
}

QString appLinkPath(const QUrl &link)
{
    QStringList segments;
    const QString scheme = link.scheme().toLower();
    if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")
        && !link.host().isEmpty())
        segments << link.host();
    segments << link.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) {
        const QString first = segments.first();
        if (first == QLatin1String("open") || first == QLatin1String("launch")
            || first == QLatin1String("launchapp"))
            segments.removeFirst();
    }
    return QStringLiteral("/") + segments.join(QLatin1Char('/'));
}

QUrlQuery sanitizeAppLinkQuery(const QUrlQuery &query)
{
    QUrlQuery out;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // An argument of a pushed page carries that page's name in front, so the part after the
        // last dash is tested too: "store-url" is dropped like "url".
        const QString plainKey = key.contains(QLatin1Char('-')) ? key.section(QLatin1Char('-'), -1) : key;
        if (plainKey == QLatin1String("payurl") || plainKey == QLatin1String("url")
            || plainKey == QLatin1String("password"))
            continue;
        if (plainKey == QLatin1String("initUrl")) {
            // Strict parsing turns malformed text into an empty address, which has no scheme and
            // is dropped with the rest.
            const QUrl address(value, QUrl::StrictMode);
            const QString scheme = address.scheme().toLower();
            if (!((scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                    && !address.host().isEmpty()))
                continue;
        }
        out.addQueryItem(key, value);
    }
    return out;
}

void handleAppLink(const QString &text, bool fromLaunch)
{
    Router *router = rootRouteContext();
    if (!router || !router->isMounted())
        return;
    QUrl link(text.trimmed());
    QUrlQuery query(link);
    // Without a fallback entry an out-of-range version leads to "/". An entry that is present but
    // empty makes an invalid QUrl, and the original link is kept.
    const QString fallbackText = query.hasQueryItem(QStringLiteral("fallback"))
        ? query.queryItemValue(QStringLiteral("fallback"), QUrl::FullyDecoded)
        : QStringLiteral("/");
    const QUrl fallback(fallbackText, QUrl::StrictMode);
    // A missing key becomes a JSON null, which keeps it distinct from a bound given as empty text.
    const auto bound = [&query](const QString &key) {
        return query.hasQueryItem(key) ? QJsonValue(query.queryItemValue(key, QUrl::FullyDecoded))
                                       : QJsonValue();
    };
    if (fallback.isValid()
        && isVersionOutOfRange(bound(QStringLiteral("max_version")), bound(QStringLiteral("min_version")))) {
        link = fallback;
        query = QUrlQuery(link);
    }
    // Filtering comes after the swap, so the fallback's query passes through the same filter as
    // the link's own.
    query = sanitizeAppLinkQuery(query);
    QString path = appLinkPath(link);
    if (forbiddenName(path.mid(1)))
        path = QStringLiteral("/");

    bool detour = false;
    QString target;
    QVariant extra;
    if (fromLaunch)
        extra = QVariantMap { { QStringLiteral("initialized"), true } };
    const bool pushOnly = path == QLatin1String("/push");
    if (!pushOnly || fromLaunch) {
        // The suffix is rebuilt from the filtered query; taking it from the link would bring the
        // dropped entries back.
        QString suffix;
        if (!query.isEmpty())
            suffix += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
        if (link.hasFragment())
            suffix += QLatin1Char('#') + link.fragment(QUrl::FullyEncoded);
        // "/push" names no main page, so at launch the root location stands in for it.
        if (pushOnly || (fromLaunch && path == QLatin1String("/init")))
            path = QStringLiteral("/");
        const QString startPage = RemoteConfig::anonymousStartPage();
        // The configured start page replaces the whole target, query and fragment included, but
        // the pushes below still follow.
        if (RemoteConfig::regionMasking() && !signedIn() && !startPage.isEmpty())
            target = QStringLiteral("/") + startPage;
        else
            target = path + suffix;
        // The page is already the location and others can be popped, so the router goes home first
        // and follow returns to the target after the delay. Only paths are compared: a link that
        // differs just in its query takes the detour too.
        if (pathOnly(router->location()) == path && router->canPop()) {
            router->goNamed(QStringLiteral("home"), extra);
            detour = true;
        } else {
            router->go(target, extra);
        }
    }

    QList<Push> pushes;
    for (const QString &rawName : query.allQueryItemValues(QStringLiteral("push"), QUrl::FullyDecoded)) {
        if (rawName.isEmpty() || forbiddenName(rawName))
            continue;
        Push push { rawName, {} };
        const QString prefix = rawName + QLatin1Char('-');
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (!key.startsWith(prefix))
                continue;
            const QString name = key.mid(prefix.size());
            // The first value of a repeated argument wins: "push=store&store-id=5&store-id=7"
            // opens store with id 5.
            if (!push.params.contains(name))
                push.params.insert(name, value);
        }
        // A contact name is swapped for its configured link by way of the menu rules; when that
        // comes out empty, the name itself is pushed.
        if (contactLinkKeys().contains(rawName)) {
            const QString route = normalizeMenuItem({ { QStringLiteral("route"), rawName } })
                                      .value(QStringLiteral("route"))
                                      .toString();
            if (!route.isEmpty())
                push.name = route;
        }
        pushes << push;
    }
    if (detour || !pushes.isEmpty())
        spawnGuarded(follow(QPointer<Router>(router), detour, target, extra, pushes));
}

namespace {
QString &initialLinkValue()
{
    static QString link = QStringLiteral("/");
    return link;
}
} // namespace

QString initialAppLink()
{
    return initialLinkValue();
}

void setInitialAppLink(const QString &link)
{
    initialLinkValue() = link;
}
