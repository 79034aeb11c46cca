/*
 * Turns a location string into the chain of routes that shows it. parseLocation normalises the
 * text, matchRoutes walks the route tree and collects the chain, matchLocation adds one state per
 * route, and resolve repeats this for each redirect until none applies, the limit is passed or
 * nothing matches. Failures come back as a Match with an error and a single state, so leaf() works
 * on them as well. The chain points into m_options.routes, so that list mustn't change while a
 * Match is in use.
 */
#include "platform/router.h"

#include <QJSValue>
#include <QJSValueIterator>
#include <QUrlQuery>

// Locations: parsing, matching against the route tree, redirects.

namespace {

// A child path that starts with "/" replaces the parent's: "/a" with "b" gives "/a/b", with "/b"
// just "/b".
QString joinPath(const QString &parent, const QString &path)
{
    if (path.startsWith(QLatin1Char('/')) || parent.isEmpty())
        return path.isEmpty() ? parent : path;
    if (parent.endsWith(QLatin1Char('/')))
        return parent + path;
    return parent + QLatin1Char('/') + path;
}

struct Parsed
{
    QString uri;
    QString path;
    QMap<QString, QString> query;
};

Parsed parseLocation(const QString &location)
{
    const QUrl url(location.isEmpty() ? QStringLiteral("/") : location);
    Parsed parsed;
    parsed.path = url.path(QUrl::FullyDecoded);
    if (parsed.path.isEmpty())
        parsed.path = QStringLiteral("/");
    // One trailing slash is dropped, so "/a/?x=1" and "/a?x=1" share the uri "/a?x=1"; a lone "/"
    // stays.
    if (parsed.path.size() > 1 && parsed.path.endsWith(QLatin1Char('/')))
        parsed.path.chop(1);
    const QUrlQuery query(url);
    // A repeated key keeps its last value here, while uri keeps the whole query.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        parsed.query.insert(key, value);
    parsed.uri = parsed.path;
    if (url.hasQuery())
        parsed.uri += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return parsed;
}

bool matchRoutes(const QList<RouterRoute> &routes, const QString &parent, const QString &path,
    QList<const RouterRoute *> &chain, QStringList &fullPaths)
{
    for (const RouterRoute &route : routes) {
        if (route.isShell) {
            chain << &route;
            fullPaths << parent;
            if (matchRoutes(route.children, parent, path, chain, fullPaths))
                return true;
            chain.removeLast();
            fullPaths.removeLast();
            continue;
        }
        const QString full = joinPath(parent, route.path);
        const bool exact = full == path;
        // The added slash keeps "/ab" from falling under "/a". The root needs its own test, as
        // adding a slash to "/" would look for "//".
        const bool below = !route.children.isEmpty()
            && (full == QLatin1String("/") ? path.startsWith(QLatin1Char('/'))
                                           : path.startsWith(full + QLatin1Char('/')));
        if (!exact && !below)
            continue;
        chain << &route;
        fullPaths << full;
        if (exact || matchRoutes(route.children, full, path, chain, fullPaths))
            return true;
        // A dead end is undone in both lists, which must stay the same length because
        // matchLocation pairs them by index. For "/a/c", a first "/a" route without such a child
        // is dropped and the next sibling is tried.
        chain.removeLast();
        fullPaths.removeLast();
    }
    return false;
}

bool findNamed(const QList<RouterRoute> &routes, const QString &parent, const QString &name, QString &out)
{
    for (const RouterRoute &route : routes) {
        // A shell adds nothing to the path and can't be found by name.
        const QString full = route.isShell ? parent : joinPath(parent, route.path);
        if (!route.isShell && route.name == name) {
            out = full;
            return true;
        }
        if (findNamed(route.children, full, name, out))
            return true;
    }
    return false;
}

// Extras from QML arrive as script values; pages read plain maps and lists.
// Functions stay script values, so they still count as callbacks.
QVariant plainExtra(const QVariant &extra)
{
    if (extra.metaType() != QMetaType::fromType<QJSValue>())
        return extra;
    const QJSValue value = extra.value<QJSValue>();
    // Script null and undefined become an invalid QVariant, which go counts as no extra.
    if (value.isCallable() || value.isUndefined() || value.isNull())
        return value.isCallable() ? extra : QVariant();
    if (value.isArray()) {
        QVariantList list;
        const int length = value.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i)
            list << plainExtra(QVariant::fromValue(value.property(quint32(i))));
        return list;
    }
    // QObjects, dates and regular expressions aren't taken apart; toVariant converts them below.
    if (value.isObject() && !value.isQObject() && !value.isDate() && !value.isRegExp()) {
        QVariantMap map;
        QJSValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            map.insert(it.name(), plainExtra(QVariant::fromValue(it.value())));
        }
        return map;
    }
    return value.toVariant();
}

bool sameLocation(const QString &a, const QString &b)
{
    return parseLocation(a).uri == parseLocation(b).uri;
}

} // namespace

QString Router::namedLocation(const QString &name, const QMap<QString, QString> &query) const
{
    QString path;
    if (!findNamed(m_options.routes, QString(), name, path))
        return QString();
    if (query.isEmpty())
        return path;
    QUrlQuery q;
    for (auto it = query.begin(); it != query.end(); ++it)
        q.addQueryItem(it.key(), it.value());
    QUrl url;
    url.setPath(path);
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

namespace {
// The error page's match for a parsed location.
Router::Match errorMatch(const Parsed &parsed, const QString &error, const QVariant &extra = {})
{
    Router::Match match;
    match.uri = parsed.uri;
    match.extra = extra;
    match.error = error;
    RouteState state;
    state.uri = parsed.uri;
    state.path = parsed.path;
    state.matchedLocation = parsed.path;
    state.query = parsed.query;
    state.extra = extra;
    state.error = error;
    match.states << state;
    return match;
}
} // namespace

Router::Match Router::matchLocation(const QString &location) const
{
    const Parsed parsed = parseLocation(location);
    Match match;
    match.uri = parsed.uri;
    QStringList fullPaths;
    if (!matchRoutes(m_options.routes, QString(), parsed.path, match.chain, fullPaths)) {
        return errorMatch(parsed, QStringLiteral("no route for location: %1").arg(parsed.uri));
    }
    for (qsizetype i = 0; i < match.chain.size(); ++i) {
        RouteState state;
        state.uri = parsed.uri;
        state.path = parsed.path;
        state.fullPath = fullPaths.at(i);
        state.matchedLocation = fullPaths.at(i);
        state.name = match.chain.at(i)->name;
        state.query = parsed.query;
        match.states << state;
    }
    return match;
}

Router::Match Router::resolve(const QString &location, const QVariant &givenExtra)
{
    const QVariant extra = plainExtra(givenExtra);
    QString current = location;
    int redirects = 0;
    for (;;) {
        Match match = matchLocation(current);
        match.extra = extra;
        match.redirects = redirects;
        // Extras survive redirects: every round copies the same value into all states.
        for (RouteState &state : match.states)
            state.extra = extra;
        // Unmatched locations leave before any redirect is asked.
        if (match.isError())
            return match;
        std::optional<QString> target;
        if (m_options.redirect)
            target = m_options.redirect(*this, match.leaf());
        // A redirect to the present location, compared after parsing, counts as none; otherwise a
        // guard that holds everything at one page would run into the limit. The routes' own
        // redirects then still get their turn, shell first, and the first real target wins.
        if (target && sameLocation(*target, current))
            target.reset();
        for (qsizetype i = 0; !target && i < match.chain.size(); ++i) {
            const RouterRoute *route = match.chain.at(i);
            if (!route->redirect)
                continue;
            target = route->redirect(*this, match.states.at(i));
            if (target && sameLocation(*target, current))
                target.reset();
        }
        if (!target)
            return match;
        // With a limit of 5, five redirects are followed and the sixth gives an error, whose state
        // carries the location reached while its text names the one asked for.
        if (++redirects > m_options.redirectLimit) {
            Match failed = errorMatch(
                parseLocation(current), QStringLiteral("too many redirects: %1").arg(location), extra);
            failed.redirects = redirects;
            return failed;
        }
        current = *target;
    }
}
