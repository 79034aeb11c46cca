#include "account/access_model.h"

AccessModel::AccessModel(ApiService *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{ }
