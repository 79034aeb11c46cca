#include "store/store_model.h"

StoreModel::StoreModel(ApiService *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{ }

void StoreModel::reset()
{
    pricesReply = QJsonObject();
    regularPlans = QJsonArray();
    vipPlans = QJsonArray();
    pointPlans = QJsonArray();
    Q_EMIT changed();
}
