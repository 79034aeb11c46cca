#include "connection/node_model.h"

NodeModel::NodeModel(ApiService *api, VpnModel *vpn, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_vpn(vpn)
{ }
