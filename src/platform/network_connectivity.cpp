#include "platform/network_connectivity.h"

#include <QNetworkInformation>

namespace {
std::function<bool()> &probeOverride()
{
    static std::function<bool()> probe;
    return probe;
}

// Turns the platform's reachability changes into "back online" moments.
class OnlineWatcher : public QObject
{
    Q_OBJECT
public:
    static OnlineWatcher &instance()
    {
        static OnlineWatcher *watcher = new OnlineWatcher;
        return *watcher;
    }
    void report(QNetworkInformation::Reachability reachability)
    {
        const bool online = NetworkConnectivity::counts(reachability);
        if (online && !m_online)
            Q_EMIT backOnline();
        m_online = online;
    }

Q_SIGNALS:
    void backOnline();

private:
    OnlineWatcher()
    {
        if (!QNetworkInformation::instance())
            QNetworkInformation::load(QNetworkInformation::Feature::Reachability);
        if (const QNetworkInformation *info = QNetworkInformation::instance()) {
            m_online = NetworkConnectivity::counts(info->reachability());
            connect(info, &QNetworkInformation::reachabilityChanged, this, &OnlineWatcher::report);
        }
    }
    bool m_online = true;
};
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

void NetworkConnectivity::onBackOnline(QObject *owner, std::function<void()> back)
{
    QObject::connect(&OnlineWatcher::instance(), &OnlineWatcher::backOnline, owner, std::move(back));
}

void NetworkConnectivity::reportForTests(QNetworkInformation::Reachability reachability)
{
    OnlineWatcher::instance().report(reachability);
}

#include "network_connectivity.moc"
