#include "platform/router.h"

#include "platform/guarded_zone.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"

#include <QJSValue>
#include <QJSValueIterator>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

namespace {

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
    if (parsed.path.size() > 1 && parsed.path.endsWith(QLatin1Char('/')))
        parsed.path.chop(1);
    const QUrlQuery query(url);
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
        const bool below = !route.children.isEmpty()
            && (full == QLatin1String("/") ? path.startsWith(QLatin1Char('/'))
                                           : path.startsWith(full + QLatin1Char('/')));
        if (!exact && !below)
            continue;
        chain << &route;
        fullPaths << full;
        if (exact || matchRoutes(route.children, full, path, chain, fullPaths))
            return true;
        chain.removeLast();
        fullPaths.removeLast();
    }
    return false;
}

bool findNamed(const QList<RouterRoute> &routes, const QString &parent, const QString &name, QString &out)
{
    for (const RouterRoute &route : routes) {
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
    if (value.isCallable() || value.isUndefined() || value.isNull())
        return value.isCallable() ? extra : QVariant();
    if (value.isArray()) {
        QVariantList list;
        const int length = value.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i)
            list << plainExtra(QVariant::fromValue(value.property(quint32(i))));
        return list;
    }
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

Router::Router(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_root(new RouterNavigator(QStringLiteral("root"), this))
    , m_shell(new RouterNavigator(QStringLiteral("shell"), this))
{
    for (RouterObserver *observer : m_options.rootObservers)
        m_root->addObserver(observer);
    for (RouterObserver *observer : m_options.shellObservers)
        m_shell->addObserver(observer);
}

Router::~Router()
{
    // Anyone still asking sees the router unmounted; the entries complete
    // their results as they die with the navigators.
    setMounted(false);
}

void Router::start()
{
    go(m_options.initialLocation);
}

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
        for (RouteState &state : match.states)
            state.extra = extra;
        if (match.isError())
            return match;
        std::optional<QString> target;
        if (m_options.redirect)
            target = m_options.redirect(*this, match.leaf());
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
        if (++redirects > m_options.redirectLimit) {
            Match failed = errorMatch(
                parseLocation(current), QStringLiteral("too many redirects: %1").arg(location), extra);
            failed.redirects = redirects;
            return failed;
        }
        current = *target;
    }
}

void Router::adopt(RouterEntry *entry)
{
    connect(entry, &RouterEntry::closeRequested, this, [this](RouterEntry *e, const QVariant &result) {
        if (m_root->contains(e))
            m_root->remove(e, result);
        else if (m_shell->contains(e))
            m_shell->remove(e, result);
        updateLocation();
    });
}

RouterEntry *Router::makeErrorEntry(const Match &match)
{
    RoutePage page;
    if (m_options.errorBuilder)
        page = m_options.errorBuilder(*this, match.leaf());
    auto *entry = new RouterEntry(RouterEntry::Kind::Page, match.leaf(), page, this);
    adopt(entry);
    return entry;
}

RouterEntry *Router::makeEntry(const Match &match, int index)
{
    const RouterRoute *route = match.chain.at(index);
    RoutePage page;
    try {
        if (route->builder)
            page = route->builder(*this, match.states.at(index));
    } catch (const std::exception &) {
        page = RoutePage();
    }
    if (page.view.isEmpty()) {
        delete page.state;
        Match failed = match;
        failed.states = { match.states.at(index) };
        failed.states.first().error = QStringLiteral("no page for location: %1").arg(match.uri);
        return makeErrorEntry(failed);
    }
    auto *entry = new RouterEntry(route->isShell ? RouterEntry::Kind::Shell : RouterEntry::Kind::Page,
        match.states.at(index), page, this);
    if (index < match.chain.size() - 1)
        entry->setLocation(match.states.at(index).matchedLocation);
    adopt(entry);
    return entry;
}

RouterEntry *Router::shellEntry() const
{
    for (RouterEntry *entry : m_root->entries())
        if (entry->isShell())
            return entry;
    return nullptr;
}

bool Router::shellOnTop() const
{
    const auto &entries = m_root->entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i)->isDialog())
            continue;
        return entries.at(i)->isShell();
    }
    return false;
}

void Router::go(const QString &location, const QVariant &extra)
{
    const Match match = resolve(location, extra);
    QList<RouterEntry *> rootStack;
    QList<RouterEntry *> shellStack;
    if (match.isError()) {
        rootStack << makeErrorEntry(match);
    } else {
        // Pages already shown for the same part of the path stay; the page
        // of the location itself stays only when nothing about it changed.
        auto reuse
            = [&match, &extra](const QList<RouterEntry *> &old, int index, int position) -> RouterEntry * {
            if (position >= old.size())
                return nullptr;
            RouterEntry *entry = old.at(position);
            const RouteState &state = match.states.at(index);
            const bool leaf = index == match.chain.size() - 1;
            if (entry->isDialog() || entry->matchedLocation() != state.matchedLocation
                || entry->routeState().fullPath != state.fullPath)
                return nullptr;
            if (leaf
                && (entry->uri() != state.uri || !entry->routeState().extra.isNull()
                    || !match.extra.isNull()))
                return nullptr;
            return entry;
        };
        const bool inShell = match.chain.first()->isShell;
        if (inShell) {
            RouterEntry *shell = shellEntry();
            rootStack << (shell ? shell : makeEntry(match, 0));
        }
        QList<RouterEntry *> &target = inShell ? shellStack : rootStack;
        const QList<RouterEntry *> &old = inShell ? m_shell->entries() : m_root->entries();
        bool reusing = true;
        for (int i = inShell ? 1 : 0; i < match.chain.size(); ++i) {
            RouterEntry *entry = reusing ? reuse(old, i, int(target.size())) : nullptr;
            if (!entry) {
                reusing = false;
                entry = makeEntry(match, i);
            }
            target << entry;
        }
    }
    m_shell->reset(shellStack);
    m_root->reset(rootStack);
    updateLocation();
}

void Router::goNamed(const QString &name, const QVariant &extra)
{
    go(namedLocation(name), extra);
}

RouterEntry *Router::pushMatch(const QString &location, const QVariant &extra, bool replace)
{
    const Match match = resolve(location, extra);
    // A push sent back to the page already shown keeps it (the start-up
    // guard holds everything at the init page).
    if (match.redirects > 0 && !match.isError() && match.uri == m_location)
        return nullptr;
    if (match.isError()) {
        RouterEntry *entry = makeErrorEntry(match);
        replace ? m_root->replaceTop(entry) : m_root->push(entry);
        updateLocation();
        return entry;
    }
    const bool inShell = match.chain.first()->isShell;
    if (inShell && !shellEntry()) {
        // No shell yet: it comes up with the location's pages inside.
        RouterEntry *shell = makeEntry(match, 0);
        QList<RouterEntry *> stack;
        for (int i = 1; i < match.chain.size(); ++i)
            stack << makeEntry(match, i);
        m_shell->reset(stack);
        replace ? m_root->replaceTop(shell) : m_root->push(shell);
        updateLocation();
        return stack.isEmpty() ? shell : stack.last();
    }
    RouterEntry *entry = makeEntry(match, int(match.chain.size()) - 1);
    RouterNavigator *navigator
        = (inShell && shellOnTop() && !entry->routeState().error.size()) ? m_shell : m_root;
    replace ? navigator->replaceTop(entry) : navigator->push(entry);
    updateLocation();
    return entry;
}

void Router::push(const QString &location, const QVariant &extra)
{
    pushMatch(location, extra, false);
}

QCoro::Task<QVariant> Router::pushForResult(const QString &location, const QVariant &extra)
{
    RouterEntry *entry = pushMatch(location, extra, false);
    if (!entry)
        co_return QVariant();
    const RouterResult result = entry->result();
    co_return co_await result;
}

void Router::pushReplacement(const QString &location, const QVariant &extra)
{
    pushMatch(location, extra, true);
}

RouterEntry *Router::topEntry() const
{
    RouterEntry *top = m_root->top();
    if (top && top->isShell() && m_shell->top())
        return m_shell->top();
    return top;
}

RouterEntry *Router::currentPage() const
{
    const auto &entries = m_root->entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        RouterEntry *entry = entries.at(i);
        if (entry->isDialog())
            continue;
        if (entry->isShell())
            return m_shell->top() ? m_shell->top() : entry;
        return entry;
    }
    return nullptr;
}

bool Router::canPop() const
{
    RouterEntry *top = m_root->top();
    if (!top)
        return false;
    if (top->isShell())
        return m_shell->depth() > 1 || m_root->depth() > 1;
    return m_root->depth() > 1;
}

void Router::pop(const QVariant &result)
{
    if (!canPop())
        return;
    RouterEntry *top = m_root->top();
    if (top->isShell() && m_shell->depth() > 1)
        m_shell->pop(result);
    else
        m_root->pop(result);
    updateLocation();
}

QCoro::Task<bool> Router::maybePop(QVariant result)
{
    if (!canPop())
        co_return false;
    QPointer<Router> self(this);
    QPointer<RouterEntry> top(topEntry());
    if (top && top->popGuard()) {
        // Our own copy: the entry (and the guard it holds) may go while the
        // guard waits.
        const RouterEntry::PopGuard guard = top->popGuard();
        QCoro::Task<bool> asking = guard();
        const bool leave = co_await asking;
        if (!self || !top || !leave || self->topEntry() != top)
            co_return false;
    }
    self->pop(result);
    co_return true;
}

void Router::back()
{
    spawnGuarded([](QPointer<Router> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<bool> popping = self->maybePop();
        co_await popping;
    }(this));
}

void Router::popUntil(const std::function<bool(const RouterEntry &)> &predicate)
{
    while (RouterEntry *top = topEntry()) {
        if (predicate(*top) || !canPop())
            return;
        pop();
    }
}

QCoro::Task<QVariant> Router::showDialog(RoutePage page, DialogOptions options)
{
    RouteState state;
    state.uri = m_location;
    state.path = m_location;
    state.name = options.name;
    auto *entry = new RouterEntry(RouterEntry::Kind::Dialog, state, page, this);
    entry->setDismissible(options.dismissible);
    adopt(entry);
    m_root->push(entry);
    const RouterResult result = entry->result();
    co_return co_await result;
}

void Router::registerDialog(const QString &name, DialogBuilder builder)
{
    m_dialogs.insert(name, std::move(builder));
}

QCoro::Task<QVariant> Router::showDialog(const QString &name, const QVariantMap &args)
{
    const auto it = m_dialogs.constFind(name);
    if (it == m_dialogs.constEnd())
        co_return QVariant();
    DialogOptions options;
    options.name = name;
    RoutePage page = it.value()(*this, args);
    QCoro::Task<QVariant> shown = showDialog(std::move(page), std::move(options));
    co_return co_await shown;
}

void Router::setMounted(bool mounted)
{
    if (m_mounted == mounted)
        return;
    m_mounted = mounted;
    Q_EMIT mountedChanged();
}

void Router::updateLocation()
{
    // The shell's pages go with the shell.
    if (m_shell->depth() > 0 && !shellEntry())
        m_shell->reset({});
    RouterEntry *page = currentPage();
    const QString location = page ? page->location() : QString();
    if (location == m_location)
        return;
    m_location = location;
    Q_EMIT locationChanged();
}
