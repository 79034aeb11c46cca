/*
 * Supplies the texts of the unknown-route page, has them read again on a language change, and
 * leads back to "/" while the router exists.
 */
#include "shell/pages/not_found_page_state.h"

#include "core/locale_model.h"
#include "platform/router.h"

NotFoundPageState::NotFoundPageState(Router *router, Translate translate, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_translate(std::move(translate))
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &NotFoundPageState::textsChanged);
}

void NotFoundPageState::returnHome()
{
    if (m_router)
        m_router->go(QStringLiteral("/"));
}
