#pragma once

#include <QPointer>

#include <functional>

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

// The root view installs its source when it is made and removes it when it goes.
void setRootModelsSource(std::function<RootModels()> source);
RootModels rootModels();
