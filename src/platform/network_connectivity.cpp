#include "platform/network_connectivity.h"

#include <QNetworkInformation>

namespace {
std::function<bool()> &probeOverride()
{
    static std::function<bool()> probe;
    return probe;
}
} // namespace

bool NetworkConnectivity::hasConnectivity()
{
    if (probeOverride())
        return probeOverride()();
    if (!QNetworkInformation::instance())
        QNetworkInformation::load(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return true;
    return counts(info->reachability());
}

bool NetworkConnectivity::counts(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void NetworkConnectivity::setProbeForTests(std::function<bool()> probe)
{
    probeOverride() = std::move(probe);
}
