#include "shell/routes/root_models.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "connection/node_model.h"
#include "core/locale_model.h"
#include "store/store_model.h"

namespace {
std::function<RootModels()> &source()
{
    static std::function<RootModels()> s;
    return s;
}
} // namespace

void setRootModelsSource(std::function<RootModels()> s)
{
    source() = std::move(s);
}

RootModels rootModels()
{
    return source() ? source()() : RootModels {};
}
