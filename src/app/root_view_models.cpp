/*
 * Forwards each request for the shared models to the view mounted at that moment, and answers with
 * empty models when there is none.
 */
#include "app/root_view_models.h"

#include "app/app_source_registration.h"

RootModels RootViewModels::models() const
{
    return m_view ? m_view->models() : RootModels {};
}

void RootViewModels::mount(const RootModelsSource *view)
{
    m_view = view;
}

void RootViewModels::unmount(const RootModelsSource *view)
{
    // Views may overlap: after mount(A) and mount(B), a late unmount(A) must leave B in place.
    if (m_view == view)
        m_view = nullptr;
}

void registerRootViewModels()
{
    // A second build keeps the source, so a view mounted before it stays.
    registerAppSourceOnce<RootViewModels, RootModelsSource>();
}

RootViewModels &rootViewModels()
{
    return appSource<RootViewModels, RootModelsSource>(
        QStringLiteral("RootModelsSource is not the app's root view models"));
}

RootViewModels *findRootViewModels()
{
    return findAppSource<RootViewModels, RootModelsSource>();
}
