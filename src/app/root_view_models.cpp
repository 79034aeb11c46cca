#include "app/root_view_models.h"

#include "platform/service_registry.h"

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
    if (m_view == view)
        m_view = nullptr;
}

void registerRootViewModels()
{
    // A second build keeps the source, so a view mounted before it stays.
    if (!findRootViewModels())
        ServiceRegistry::instance().registerInstance<RootModelsSource>(new RootViewModels);
}

RootViewModels &rootViewModels()
{
    auto *source = dynamic_cast<RootViewModels *>(&ServiceRegistry::instance().get<RootModelsSource>());
    if (!source)
        throw ServiceRegistryError(QStringLiteral("RootModelsSource is not the app's root view models"));
    return *source;
}

RootViewModels *findRootViewModels()
{
    return dynamic_cast<RootViewModels *>(ServiceRegistry::instance().find<RootModelsSource>());
}
