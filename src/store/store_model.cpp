#include "store/store_model.h"

StoreModel::StoreModel(ApiService *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{ }
