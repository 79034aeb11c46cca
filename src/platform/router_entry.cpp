/*
 * Holds one route's state object and pending result for as long as the route is shown; close only
 * emits closeRequested, and the router, connected in adopt, does the removal.
 */
#include "platform/router_entry.h"

#include <QUrl>

RouterEntry::RouterEntry(Kind kind, RouteState routeState, RoutePage page, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_routeState(std::move(routeState))
    , m_view(page.view)
    , m_state(page.state)
{
    // As a child the state is deleted with the entry, and forState can find the entry through
    // parent().
    if (m_state)
        m_state->setParent(this);
}

RouterEntry::~RouterEntry()
{
    // Nobody waits forever on a route that dies with its router.
    m_result.completeAtOnce();
}

QString RouterEntry::screenName() const
{
    if (!m_routeState.name.isEmpty())
        return m_routeState.name;
    return m_routeState.fullPath.isEmpty() ? m_routeState.path : m_routeState.fullPath;
}

QUrl RouterEntry::viewUrl() const
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/%1.qml").arg(m_view));
}

void RouterEntry::close(const QVariant &result)
{
    Q_EMIT closeRequested(this, result);
}

bool RouterEntry::dismiss()
{
    if (!m_dismissible)
        return false;
    close(QVariant());
    return true;
}

RouterEntry *RouterEntry::forState(const QObject *state)
{
    return state ? qobject_cast<RouterEntry *>(state->parent()) : nullptr;
}
