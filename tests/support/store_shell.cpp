/*
 * Runs the app's routes on a real router and reports what happens there to the test. As an
 * observer of the root and shell navigators, it turns their pushes, pops, removals and
 * replacements into the caller's page list and close count, leaving shell entries out. Dialogs are
 * not listed either: onDialog may answer each one as it is pushed. The caller's list and counter
 * are held by reference, so they must outlive this object.
 */
#include "tests/support/store_shell.h"

#include "app/app_pages.h"
#include "platform/router_navigator.h"
#include "platform/router_navigator_key.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/routes/route_table.h"

#include <QCoreApplication>

StoreShell::StoreShell(
    RootModels models, std::function<bool()> signedIn, QList<ShellPage> &pages, int &closed)
    : m_pages(pages)
    , m_closed(closed)
{
    RouteEnv env;
    env.startupCompleted = [] { return true; };
    env.isSignedIn = std::move(signedIn);
    addAppPages(env);
    Router::Options options;
    options.routes = appRoutes(env);
    // The callbacks hold their own copies of env, since they run long after this constructor has
    // returned.
    options.redirect = [env](Router &r, const RouteState &s) { return initGuardRedirect(env, r, s); };
    options.errorBuilder = [env](Router &r, const RouteState &) { return notFoundPage(env, r); };
    m_router = std::make_unique<Router>(options);
    // Pages open by name only on a router that is on screen.
    m_router->setMounted(true);
    m_models = std::make_unique<MountedRootModels>(models);
    for (RouterNavigator *navigator : { m_router->rootNavigator(), m_router->shellNavigator() }) {
        navigator->addObserver(this);
        // A stack change ends with this signal, so a removal seen in one change does not mark a
        // push in the next as a "go".
        QObject::connect(
            navigator, &RouterNavigator::stackChanged, navigator, [this] { m_removedInChange = false; });
    }
    DialogHost::setRouter(m_router.get());
    rootNavigatorKey().bind(m_router.get(), m_router->rootNavigator());
    shellNavigatorKey().bind(m_router.get(), m_router->shellNavigator());
    // Home first, as the app is once started; pages open over it.
    m_router->go(QStringLiteral("/home"));
    // Opening home was noted by didPush() like any other page; the list starts empty after it.
    m_pages.clear();
}

StoreShell::~StoreShell()
{
    // Dropped first, so a dialog that opens during the closing below gets no answer from the test.
    onDialog = {};
    closeDialogs();
    // Lets answers still queued by didPush() run while the router exists.
    QCoreApplication::processEvents();
    DialogHost::setRouter(nullptr);
    rootNavigatorKey().unbind(m_router.get());
    shellNavigatorKey().unbind(m_router.get());
    for (RouterNavigator *navigator : { m_router->rootNavigator(), m_router->shellNavigator() })
        QObject::disconnect(navigator, nullptr, navigator, nullptr);
    // The router goes before the models, so its pages are not left with models already destroyed.
    m_router.reset();
    m_models.reset();
}

QObject *StoreShell::open(const QString &route, const QVariantMap &params)
{
    // With 2 pages noted before, a push that notes a third is trimmed back to 2. The list is cut
    // from the end, so earlier records stay.
    const qsizetype before = m_pages.size();
    m_router->push(m_router->namedLocation(route), params);
    // The test's own opening is not one the pages made.
    while (m_pages.size() > before)
        m_pages.removeLast();
    RouterEntry *entry = m_router->currentPage();
    return entry ? entry->state() : nullptr;
}

int StoreShell::openDialogs(const QString &view) const
{
    int open = 0;
    for (RouterEntry *entry : m_router->rootNavigator()->entries())
        if (entry->isDialog() && entry->view() == view)
            ++open;
    return open;
}

void StoreShell::closeDialogs()
{
    while (DialogHost::instance().openCount() > 0)
        DialogHost::instance().popTop();
}

void StoreShell::didPush(RouterEntry *route, RouterEntry *)
{
    if (route->isShell())
        return;
    if (!route->isDialog()) {
        // If a removal was reported earlier in the same change, the push counts as Go; with none
        // it counts as Push.
        notePage(route, m_removedInChange ? StorePageLinks::Open::Go : StorePageLinks::Open::Push);
        return;
    }
    // Without a callback, or when it returns no value, the dialog stays open. An empty QVariant is
    // still an answer and closes it.
    const std::optional<QVariant> answer = onDialog ? onDialog(*route) : std::nullopt;
    if (!answer)
        return;
    // Answered once the push is done, as a tap would.
    QPointer<RouterEntry> entry(route);
    QMetaObject::invokeMethod(
        route,
        [entry, value = *answer] {
            if (entry)
                entry->close(value);
        },
        Qt::QueuedConnection);
}

void StoreShell::didPop(RouterEntry *route, RouterEntry *)
{
    // Only pops are counted; pages taken away by a "go" arrive in didRemove() and leave the count
    // as it is.
    if (!route->isDialog() && !route->isShell())
        ++m_closed;
}

void StoreShell::didRemove(RouterEntry *, RouterEntry *)
{
    m_removedInChange = true;
}

void StoreShell::didReplace(RouterEntry *newRoute, RouterEntry *)
{
    if (!newRoute->isDialog() && !newRoute->isShell())
        notePage(newRoute, StorePageLinks::Open::Replace);
}

void StoreShell::notePage(RouterEntry *entry, StorePageLinks::Open how)
{
    m_pages.append({ entry->name(), entry->routeState().extra.toMap(), how, entry->state() });
}
