#pragma once

#include <QPointer>

class AccessModel;
class LocaleModel;
class NodeModel;
class StoreModel;
class UserModel;

// The shared models as the mounted root view hands them down. Code outside
// the view tree reads them here; all are none while no root view is mounted.
struct RootModels
{
    QPointer<UserModel> user;
    QPointer<NodeModel> nodes;
    QPointer<AccessModel> access;
    QPointer<StoreModel> store;
    QPointer<LocaleModel> locale;
};

// Where the shared models are found: the app registers the one source and
// the root view it mounts fills it.
class RootModelsSource
{
public:
    virtual ~RootModelsSource() = default;
    virtual RootModels models() const = 0;
};

// The registered source's models; throws when the app registered no source.
RootModels rootModels();
