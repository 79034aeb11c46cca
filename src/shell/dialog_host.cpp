/*
 * Shows dialogs and returns each one's result to the coroutine that awaits it. With a router set,
 * showing, counting and closing go through its stack; otherwise the host makes a frame itself and
 * tracks it as a DialogSession. In that second path show() sleeps until the session finishes, then
 * removes it, and stackChanged is sent on both changes.
 */
#include "dialog_host.h"

#include "dialog_session.h"
#include "router.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

DialogHost::DialogHost(QObject *parent)
    : QObject(parent)
{ }

DialogHost &DialogHost::instance()
{
    // Never deleted, so the reference stays valid even while other static objects are destroyed.
    static DialogHost *host = new DialogHost;
    return *host;
}

DialogHost *DialogHost::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could take ownership of the shared host and delete it.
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

void DialogHost::setWindow(QQuickWindow *window)
{
    instance().m_window = window;
}

void DialogHost::watchRouter(Router *router)
{
    // UniqueConnection keeps a router that is set twice from sending each change twice.
    connect(router->rootNavigator(), &RouterNavigator::stackChanged, this, &DialogHost::stackChanged,
        Qt::UniqueConnection);
}

QQuickWindow *DialogHost::targetWindow() const
{
    if (m_window)
        return m_window;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(w))
            return quick;
    }
    return nullptr;
}

int DialogHost::openCount() const
{
    if (m_router)
        return int(m_router->rootNavigator()->dialogs().size());
    // A finished session stays in the list until its show() resumes, so it has to be skipped here.
    int n = 0;
    for (const auto &s : m_sessions)
        n += s && !s->isFinished() ? 1 : 0;
    return n;
}

bool DialogHost::isTopMost(const QObject *state) const
{
    if (m_router) {
        const RouterEntry *top = m_router->topEntry();
        return top && top == RouterEntry::forState(state);
    }
    // The newest unfinished session alone decides. With A opened before B, only B is topmost; once
    // B finishes, A is, even if B is still listed.
    for (qsizetype i = m_sessions.size() - 1; i >= 0; --i) {
        const auto &s = m_sessions[i];
        if (s && !s->isFinished())
            return s->state() == state;
    }
    return false;
}

void DialogHost::popTop()
{
    if (m_router) {
        RouterEntry *top = m_router->topEntry();
        // A page on top is left alone: only dialogs are closed here.
        if (top && top->isDialog())
            top->close(QVariant());
        return;
    }
    for (qsizetype i = m_sessions.size() - 1; i >= 0; --i) {
        const auto &s = m_sessions[i];
        if (s && !s->isFinished()) {
            s->finish(QVariant());
            return;
        }
    }
}

// `view` is taken by value so that the coroutine keeps its own copy while suspended. Without a
// router this call takes over `state`: it is deleted on failure, otherwise it goes with the
// session, so a caller must not use it after the await.
QCoro::Task<QVariant> DialogHost::show(QString view, QObject *state, bool dismissible)
{
    if (m_router) {
        Router::DialogOptions options;
        options.name = view;
        options.dismissible = dismissible;
        // Named first: this compiler destroys an aggregate temporary built
        // inside a co_await expression twice.
        RoutePage page { view, state };
        co_return co_await m_router->showDialog(page, options);
    }
    QQuickWindow *window = targetWindow();
    QQmlEngine *engine = window ? qmlEngine(window->contentItem()) : nullptr;
    if (!engine && window) {
        // A window whose content was not made by QML: use any child's engine.
        const auto children = window->contentItem()->childItems();
        for (QQuickItem *child : children) {
            if ((engine = qmlEngine(child)))
                break;
        }
    }
    if (!window || !engine) {
        delete state;
        co_return QVariant();
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/DialogFrame.qml")));
    QObject *object = component.createWithInitialProperties(
        { { QStringLiteral("view"), view }, { QStringLiteral("dialogState"), QVariant::fromValue(state) },
            { QStringLiteral("dismissible"), dismissible } },
        engine->rootContext());
    QObject *frame = object;
    if (!frame) {
        qWarning("dialog frame: %s", qPrintable(component.errorString()));
        delete state;
        co_return QVariant();
    }
    frame->setProperty("parent", QVariant::fromValue(window->contentItem()));
    auto *session = new DialogSession(frame, state, this);
    state->setParent(session);
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    m_sessions << session;
    // Matched by name at run time, so any state class works if it declares popRequested with a
    // QVariant, as PortCheckDialogState does.
    connect(state, SIGNAL(popRequested(QVariant)), session, SLOT(finishFromState(QVariant)));
    connect(frame, SIGNAL(dismissedByUser()), session, SLOT(finishDismissed()));
    QMetaObject::invokeMethod(frame, "open");
    Q_EMIT stackChanged();

    const QVariant result = co_await qCoro(session, &DialogSession::finished);
    // Removed before stackChanged, so listeners see the list without it. Deletion is deferred
    // because this coroutine can resume from inside the session's own signal; `state`, its child,
    // goes with it.
    m_sessions.removeAll(session);
    session->deleteLater();
    Q_EMIT stackChanged();
    co_return result;
}
