/*
 * Keeps one window and one mounted view, and lets start-up run ahead of the window's arrival.
 * attachWindow() releases what has waited for it: the view names queued by preload() and the
 * coroutines suspended in windowReady(). A window that arrives hidden is shown through showOnce(),
 * reached from mount() or from the deadline timer, whichever comes first, with one shared flag
 * between them.
 */
#include "app/app_shell.h"

#include "platform/traced_exception.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {
QUrl viewUrl(const QString &typeName)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/%1.qml").arg(typeName));
}

void showOnce(QQuickWindow *window, bool &shown)
{
    if (shown || !window)
        return;
    shown = true;
    window->show();
}
} // namespace

AppShell::AppShell(QQmlEngine *engine, QQuickWindow *window)
    : m_engine(engine)
{
    if (window)
        attachWindow(window);
}

// A start-up still waiting for the window stays suspended: the event loop
// that would resume it is over.
AppShell::~AppShell() = default;

void AppShell::attachWindow(QQuickWindow *window)
{
    if (m_attached || !window)
        return;
    m_attached = true;
    m_window = window;
    *m_shown = window->isVisible();
    // The window is the timer's context object, so the callback is dropped if the window is
    // destroyed before the deadline.
    if (!*m_shown)
        QTimer::singleShot(kShowDeadline, window, [window, shown = m_shown] { showOnce(window, *shown); });
    // The queue is emptied as it is handed over; with m_attached already set, later preload()
    // calls compile directly instead of queueing.
    compile(std::exchange(m_waitingPreloads, {}));
    // Completed last, so that a start-up resumed here finds the window set and the preloads under
    // way.
    m_windowAttached.complete();
}

void AppShell::preload(const QStringList &typeNames)
{
    if (!m_attached)
        m_waitingPreloads << typeNames;
    else
        compile(typeNames);
}

void AppShell::compile(const QStringList &typeNames)
{
    // The engine keeps what was compiled; the components only start it.
    for (const QString &typeName : typeNames)
        m_preloaded.push_back(
            std::make_unique<QQmlComponent>(m_engine, viewUrl(typeName), QQmlComponent::Asynchronous));
}

QQuickItem *AppShell::mount(const QString &typeName, const QVariantMap &properties)
{
    if (!m_window)
        throw TracedException(QStringLiteral("no window to mount %1 in").arg(typeName));
    // The new view is created before the old one is touched, so a failure throws with the previous
    // view still mounted.
    QQmlComponent component(m_engine, viewUrl(typeName));
    QObject *object = component.createWithInitialProperties(properties);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        throw TracedException(QStringLiteral("cannot create %1: %2").arg(typeName, component.errorString()));
    }
    // Deletion is deferred to the event loop because the call may come from a handler of the old
    // view that still has to return.
    if (m_mounted)
        m_mounted->deleteLater();
    // The QObject parent gives the window ownership of the view; the parent item on the next line
    // is what puts it into the scene.
    item->setParent(m_window);
    item->setParentItem(m_window->contentItem());
    QQmlProperty(item, QStringLiteral("anchors.fill"))
        .write(QVariant::fromValue<QQuickItem *>(m_window->contentItem()));
    m_mounted = item;
    m_mountedType = typeName;
    showOnce(m_window, *m_shown);
    return item;
}

QCoro::Task<> AppShell::windowReady()
{
    if (!m_attached)
        co_await m_windowAttached;
    // Attached does not mean alive: the window may have been destroyed before or during the wait,
    // which leaves the guarded pointer null.
    if (!m_window)
        throw TracedException(QStringLiteral("the window is gone"));
}

QCoro::Task<> AppShell::setFixedWindowBounds(QSize size)
{
    if (!m_window)
        throw TracedException(QStringLiteral("the window is gone"));
    m_window->resize(size);
    co_return;
}

QCoro::Task<> AppShell::setMinimumSize(QSize size)
{
    if (m_window)
        m_window->setMinimumSize(size);
    co_return;
}

QCoro::Task<> AppShell::setMaximumSize(QSize size)
{
    if (m_window)
        m_window->setMaximumSize(size);
    co_return;
}

void AppShell::printOnNextFrame(const QByteArray &line)
{
    if (!m_window)
        return;
    // Direct: the threaded render loop swaps on its own thread.
    QObject::connect(
        m_window, &QQuickWindow::frameSwapped, m_window,
        [line] {
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            // Standard output is usually block-buffered when piped, so without the flush a reader
            // would get the line late.
            std::fflush(stdout);
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}
