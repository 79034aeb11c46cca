/*
 * Forwards shared dialogs to the root navigator of the installed router and answers questions
 * about its stack. A router has to be set before show() can display anything; without one, show()
 * deletes the state and completes with an invalid value, and the queries report nothing open.
 */
#include "shell/dialogs/dialog_host.h"

#include "platform/resume_guard.h"
#include "platform/router.h"

DialogHost::DialogHost(QObject *parent)
    : QObject(parent)
{ }

DialogHost &DialogHost::instance()
{
    static DialogHost *host = new DialogHost;
    return *host;
}

DialogHost *DialogHost::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine would otherwise own the singleton and delete it with itself, while C++
    // callers still use the same object.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void DialogHost::setRouter(Router *router)
{
    instance().m_router = router;
    if (router)
        instance().watchRouter(router);
}

Router *DialogHost::router()
{
    return instance().m_router;
}

void DialogHost::watchRouter(Router *router)
{
    // Unique, so installing the same router twice does not forward each change twice.
    connect(router->rootNavigator(), &RouterNavigator::stackChanged, this, &DialogHost::stackChanged,
        Qt::UniqueConnection);
}

int DialogHost::openCount() const
{
    return m_router ? int(m_router->rootNavigator()->dialogs().size()) : 0;
}

bool DialogHost::isTopMost(const QObject *state) const
{
    const RouterEntry *top = m_router ? m_router->topEntry() : nullptr;
    // The null test matters: with no top entry, a state that has no entry either would compare
    // equal and count as top-most.
    return top && top == RouterEntry::forState(state);
}

void DialogHost::popTop()
{
    RouterEntry *top = m_router ? m_router->topEntry() : nullptr;
    if (top && top->isDialog())
        top->close(QVariant());
}

QCoro::Task<QVariant> DialogHost::show(QString view, QObject *state, bool dismissible)
{
    const ResumeGuard self(this);
    if (!m_router) {
        qWarning("dialog %s: no router to show it on", qPrintable(view));
        delete state;
        co_return QVariant();
    }
    Router::DialogOptions options;
    options.name = view;
    options.dismissible = dismissible;
    // Named first: this compiler destroys an aggregate temporary built
    // inside a co_await expression twice.
    RoutePage page { view, state };
    co_return co_await m_router->showDialog(page, options);
}
