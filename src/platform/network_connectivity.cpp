/*
 * Answers whether the network is up and tells listeners when that changes. One shared
 * OnlineWatcher keeps the last reachability and medium and turns platform or test reports into two
 * signals, which onBackOnline() and onChanged() subscribe to. Its first use takes the state at
 * that moment as the baseline, so earlier changes go unreported. hasConnectivity() asks the
 * platform directly instead.
 */
#include "platform/network_connectivity.h"

#include <QNetworkInformation>

namespace {
// Turns the platform's reachability changes into "back online" moments.
class OnlineWatcher : public QObject
{
    Q_OBJECT
public:
    static OnlineWatcher &instance()
    {
        // Never deleted, so no static destructor removes it at exit while others still use it.
        static OnlineWatcher *watcher = new OnlineWatcher;
        return *watcher;
    }
    void report(QNetworkInformation::Reachability reachability)
    {
        const bool online = NetworkConnectivity::counts(reachability);
        // Only a step from down to up counts. Disconnected to Online emits backOnline and then
        // changed(true); Unknown to Online emits only changed.
        if (online && !m_online)
            Q_EMIT backOnline();
        m_online = online;
        if (reachability != m_reachability) {
            m_reachability = reachability;
            Q_EMIT changed(NetworkConnectivity::hasNetwork(m_reachability, m_medium));
        }
    }
    // One event for the pair, as one platform notification would bring.
    void reportBoth(
        QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium)
    {
        // With reachability unchanged, report() would emit nothing, so the medium's own path sends
        // the event. Otherwise the medium is stored silently first, and the single event from
        // report() is worked out from the new pair: Online on WiFi to Disconnected on Unknown
        // gives one changed(false).
        if (medium != m_medium && reachability == m_reachability) {
            reportMedium(medium);
            return;
        }
        m_medium = medium;
        report(reachability);
    }
    void reportMedium(QNetworkInformation::TransportMedium medium)
    {
        if (medium == m_medium)
            return;
        m_medium = medium;
        Q_EMIT changed(NetworkConnectivity::hasNetwork(m_reachability, m_medium));
    }

Q_SIGNALS:
    void backOnline();
    void changed(bool hasNetwork);

private:
    OnlineWatcher()
    {
        if (!QNetworkInformation::instance())
            QNetworkInformation::load(QNetworkInformation::Feature::Reachability);
        if (const QNetworkInformation *info = QNetworkInformation::instance()) {
            // Read before connecting, so a start while offline makes the first return count as
            // back online.
            m_online = NetworkConnectivity::counts(info->reachability());
            m_reachability = info->reachability();
            m_medium = info->transportMedium();
            connect(info, &QNetworkInformation::reachabilityChanged, this, &OnlineWatcher::report);
            connect(info, &QNetworkInformation::transportMediumChanged, this, &OnlineWatcher::reportMedium);
        }
    }
    // Starts as true, so without a backend a first report of Online is not taken for a return.
    bool m_online = true;
    // Without a backend nothing changes: unknown on both counts.
    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
    QNetworkInformation::TransportMedium m_medium = QNetworkInformation::TransportMedium::Unknown;
};
} // namespace

bool NetworkConnectivity::hasConnectivity()
{
    // Loads the backend itself, since this may run before any watcher exists.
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

void NetworkConnectivity::onBackOnline(QObject *owner, std::function<void()> back)
{
    // With owner as the context object, the connection ends when it is destroyed.
    QObject::connect(&OnlineWatcher::instance(), &OnlineWatcher::backOnline, owner, std::move(back));
}

void NetworkConnectivity::reportForTests(QNetworkInformation::Reachability reachability)
{
    OnlineWatcher::instance().report(reachability);
}

bool NetworkConnectivity::hasNetwork(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium)
{
    using M = QNetworkInformation::TransportMedium;
    if (!counts(reachability))
        return false;
    // Other media do not count even when reachable: Online over Bluetooth gives false.
    return medium == M::WiFi || medium == M::Cellular || medium == M::Ethernet || medium == M::Unknown;
}

void NetworkConnectivity::onChanged(QObject *owner, std::function<void(bool)> changed)
{
    QObject::connect(&OnlineWatcher::instance(), &OnlineWatcher::changed, owner, std::move(changed));
}

void NetworkConnectivity::reportForTests(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium)
{
    OnlineWatcher::instance().reportBoth(reachability, medium);
}

#include "network_connectivity.moc"
