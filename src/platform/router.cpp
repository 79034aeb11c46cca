/*
 * Drives two stacks of entries: a location is resolved to a chain of routes, the routes become
 * entries through their builders, and the entries go to the root navigator or, inside a shell, to
 * the shell's. The navigators report the change and retire what leaves; updateLocation then
 * derives m_location from the page on top, so it has to follow a change of the page stacks.
 * Callers that want a value await an entry's RouterResult, which completes when the entry leaves.
 * The router can die during such a wait, so coroutines must not touch it unchecked afterwards.
 */
#include "platform/router.h"

#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router_entry.h"
#include "platform/router_navigator.h"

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

void Router::adopt(RouterEntry *entry)
{
    // An entry already taken off its stack is found in neither navigator, so a second close before
    // its deferred deletion removes nothing.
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
        // No entry owns the state yet, so it has to be deleted here.
        delete page.state;
        Match failed = match;
        // Only the failed route's state is kept, because leaf() takes the last one and the failure
        // may lie further up the chain. The error text also makes pushMatch put the page on the
        // root stack.
        failed.states = { match.states.at(index) };
        failed.states.first().error = QStringLiteral("no page for location: %1").arg(match.uri);
        return makeErrorEntry(failed);
    }
    auto *entry = new RouterEntry(route->isShell ? RouterEntry::Kind::Shell : RouterEntry::Kind::Page,
        match.states.at(index), page, this);
    // A parent page reports its own path: for "/a/b?x=1" the entry of "/a" says "/a" once it is on
    // top, while the last entry keeps the whole location.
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
            // An entry keeps the uri it was made with. Going from "/a/b/c" to "/a/b" keeps "/a"
            // but rebuilds "/a/b", which was made as a parent with the uri "/a/b/c". An extra on
            // either side forces a rebuild too, as extras aren't compared.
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
                // After the first miss the rest is built anew, so no old page stays above a new
                // parent.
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
        // The pages go in before the shell, so it appears already filled. updateLocation has to
        // wait for both, since it empties the shell stack while the root holds no shell.
        m_shell->reset(stack);
        replace ? m_root->replaceTop(shell) : m_root->push(shell);
        updateLocation();
        return stack.isEmpty() ? shell : stack.last();
    }
    RouterEntry *entry = makeEntry(match, int(match.chain.size()) - 1);
    // A shell page stacks inside the shell only while no other page covers it; with root [shell,
    // page] it goes on the root stack, where it can be seen. Dialogs don't count as cover.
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
    const ResumeGuard self(this);
    RouterEntry *entry = pushMatch(location, extra, false);
    if (!entry)
        co_return QVariant();
    // The wait is on this local, not on the entry, which is deleted after it leaves. location and
    // extra are references, so they may be read only before the await.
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

// Root [shell, dialog] with shell [a, b] gives b here, where topEntry gives the dialog.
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

// One page has to stay: shell [a] on root [shell] can't pop. On root [page, shell] it can, and
// then the whole shell goes.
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
    const ResumeGuard self(this);
    QPointer<RouterEntry> top(topEntry());
    if (top && top->popGuard()) {
        // Our own copy: the entry (and the guard it holds) may go while the
        // guard waits.
        const RouterEntry::PopGuard guard = top->popGuard();
        QCoro::Task<bool> asking = guard();
        const bool leave = co_await asking;
        // self is tested first, as the rest goes through it. Comparing the top again catches a
        // navigation made during the wait, which would otherwise cost a page this guard never
        // spoke for.
        if (!self || !top || !leave || self->topEntry() != top)
            co_return false;
    }
    self->pop(result);
    co_return true;
}

void Router::back()
{
    // The router is an argument, not a capture: arguments are copied into the coroutine frame,
    // while captures live in the lambda, a temporary that is gone after this statement.
    spawnGuarded([](QPointer<Router> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<bool> popping = self->maybePop();
        co_await popping;
    }(this));
}

void Router::popUntil(const std::function<bool(const RouterEntry &)> &predicate)
{
    // The top is read anew each round. With shell [a, b, c] and a predicate true for a, first c
    // and then b is popped.
    while (RouterEntry *top = topEntry()) {
        if (predicate(*top) || !canPop())
            return;
        pop();
    }
}

QCoro::Task<QVariant> Router::showDialog(RoutePage page, DialogOptions options)
{
    const ResumeGuard self(this);
    RouteState state;
    // A dialog carries the location it lies over. currentPage skips dialogs, so m_location stays
    // as it is and no updateLocation is needed here.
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
    const ResumeGuard self(this);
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
    // Stored before the signal, so slots that read location() get the new value.
    m_location = location;
    Q_EMIT locationChanged();
}
