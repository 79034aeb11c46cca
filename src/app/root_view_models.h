#pragma once

#include "shell/routes/root_models.h"

// The app's source of the shared models: the mounted root view's, none while
// no root view is mounted. The view mounts itself when it is made and leaves
// when it goes; a later mount replaces an earlier one.
class RootViewModels final : public RootModelsSource
{
public:
    RootModels models() const override;
    // Not owned; the view unmounts before it dies.
    void mount(const RootModelsSource *view);
    // Only the view that is mounted leaves.
    void unmount(const RootModelsSource *view);

private:
    const RootModelsSource *m_view = nullptr;
};

// Registers the app's source unless a previous build did.
void registerRootViewModels();
// The registered source; throws when the graph was not built.
RootViewModels &rootViewModels();
// The registered source, or none (for code that may outlive the graph).
RootViewModels *findRootViewModels();
