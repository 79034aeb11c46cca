#pragma once

#include "platform/service_registry.h"

#include <QString>

// The app's own implementation `Impl` of a registered `Interface`: one of each
// per process, kept across a second build of the graph so that a view that
// took it before the rebuild still holds the live one.

// The registered implementation; none before registration or when another
// type stands in for the interface.
template <class Impl, class Interface> Impl *findAppSource()
{
    return dynamic_cast<Impl *>(ServiceRegistry::instance().find<Interface>());
}

// The registered implementation; throws ServiceRegistryError (`wrongType`)
// when another type stands in for the interface.
template <class Impl, class Interface> Impl &appSource(const QString &wrongType)
{
    auto *source = dynamic_cast<Impl *>(&ServiceRegistry::instance().get<Interface>());
    if (!source)
        throw ServiceRegistryError(wrongType);
    return *source;
}

// Registers a new implementation unless one is already registered.
template <class Impl, class Interface> void registerAppSourceOnce()
{
    if (!findAppSource<Impl, Interface>())
        ServiceRegistry::instance().registerInstance<Interface>(new Impl);
}
