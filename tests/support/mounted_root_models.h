#pragma once

#include "app/root_view_models.h"
#include "shell/routes/root_models.h"

// The test's own shared models, mounted on the graph's source as the root
// view mounts its models; they leave when this goes. Needs the graph built.
class MountedRootModels final : public RootModelsSource
{
public:
    explicit MountedRootModels(RootModels models)
        : shown(std::move(models))
    {
        rootViewModels().mount(this);
    }
    ~MountedRootModels() override
    {
        if (RootViewModels *source = findRootViewModels())
            source->unmount(this);
    }
    MountedRootModels(const MountedRootModels &) = delete;
    MountedRootModels &operator=(const MountedRootModels &) = delete;

    RootModels models() const override { return shown; }

    RootModels shown;
};
