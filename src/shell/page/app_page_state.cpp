/*
 * Drives a page's scroll line, keyboard focus and connection-trouble buttons. A timer reads the
 * network state again and again, and signals go out only when a shown value changes, so polling
 * does not disturb the bindings. The buttons start the network bring-up without waiting for it;
 * their visibility follows at a later poll.
 */
#include "shell/page/app_page_state.h"

#include "api/api_host_state.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/network/network_bring_up.h"

#include <QGuiApplication>
#include <QQueue>
#include <QQuickWindow>
#include <QStyleHints>

// Read once by each constructor, so a new value reaches only pages made afterwards.
std::chrono::milliseconds AppPageState::networkPollInterval { 1000 };

namespace {
// Brings the network up again with its overlay; the reset mode re-picks the
// hubs without the host look-up.
void bringUpNetwork(bool reset)
{
    BringUpOptions options;
    options.hostGet = !reset;
    spawnGuarded(NetworkBringUp::bringUpNetwork(options));
}
} // namespace

AppPageState::AppPageState(QObject *parent)
    : QObject(parent)
{
    // Read once up front so the buttons are right before the first timer tick.
    refreshNetworkState();
    m_poll.setInterval(networkPollInterval);
    connect(&m_poll, &QTimer::timeout, this, &AppPageState::refreshNetworkState);
    m_poll.start();
}

QQuickItem *AppPageState::findScrollSource(QQuickItem *body)
{
    if (!body)
        return nullptr;
    // The nearest flickable is the page's own; lists nested in it are not.
    QQueue<QQuickItem *> queue;
    queue.enqueue(body);
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.dequeue();
        // Matched by class name through the meta-object, which also accepts types derived from the
        // flickable, such as list views.
        if (item != body && item->inherits("QQuickFlickable"))
            return item;
        const auto children = item->childItems();
        for (QQuickItem *child : children)
            queue.enqueue(child);
    }
    return nullptr;
}

void AppPageState::releaseFocus(QQuickItem *sink, QPointF pressPoint, QPointF releasePoint)
{
    if (!sink || !sink->window() || !sink->parentItem())
        return;
    // Manhattan length adds both axes: with a drag distance of 10, a move of (3, 4) is 7 and a
    // tap, while (8, 6) is 14 and a drag.
    if ((releasePoint - pressPoint).manhattanLength() > QGuiApplication::styleHints()->startDragDistance())
        return;
    QQuickItem *focused = sink->window()->activeFocusItem();
    // Only a focused item inside the sink's parent can keep the focus; one elsewhere in the window
    // loses it to the sink.
    if (focused && focused != sink && sink->parentItem()->isAncestorOf(focused)
        && focused->contains(focused->mapFromScene(releasePoint)))
        return;
    sink->forceActiveFocus(Qt::MouseFocusReason);
}

void AppPageState::reportScroll(qreal offset)
{
    // Zero and negative offsets, as when the body is pulled past its top, count as not scrolled.
    // Going from 5 to 300 emits nothing.
    const bool scrolled = offset > 0;
    if (scrolled == m_scrolled)
        return;
    m_scrolled = scrolled;
    Q_EMIT scrolledChanged();
}

void AppPageState::refreshNetworkState()
{
    // The two flags are independent, so both buttons can show. Retry also needs a current API
    // host.
    const bool retry = !appContextReady() && !currentApiHost().isEmpty();
    const bool reset = !hostInList();
    if (retry == m_showRetry && reset == m_showReset)
        return;
    m_showRetry = retry;
    m_showReset = reset;
    Q_EMIT networkChanged();
}

void AppPageState::retryNetwork()
{
    bringUpNetwork(false);
}

void AppPageState::resetHubs()
{
    bringUpNetwork(true);
}

void AppPageState::back()
{
    if (Router *router = DialogHost::router())
        router->back();
}
