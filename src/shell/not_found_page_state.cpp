/*
 * Keeps the page's texts and sends the router to "/" on request, doing nothing once the router is
 * gone.
 */
#include "not_found_page_state.h"

#include "router.h"

NotFoundPageState::NotFoundPageState(
    Router *router, QString title, QString body, QString returnHomeLabel, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_title(std::move(title))
    , m_body(std::move(body))
    , m_returnHomeLabel(std::move(returnHomeLabel))
{ }

void NotFoundPageState::returnHome()
{
    if (m_router)
        m_router->go(QStringLiteral("/"));
}
