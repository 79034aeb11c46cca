#pragma once

#include <QNetworkInformation>

#include <functional>

// The platform's network-connectivity probe. Only a network known to be down
// counts as none: without a backend (no NetworkManager, as on build machines)
// the state is unknown, and unknown counts as connected.
class NetworkConnectivity
{
public:
    static bool hasConnectivity();
    // Only "Disconnected" is no network; "Unknown" counts as connected.
    static bool counts(QNetworkInformation::Reachability reachability);

    // Tests: script the answer (an empty function restores the probe).
    static void setProbeForTests(std::function<bool()> probe);

    // Calls `back` each time the network comes back after it was down, for
    // as long as `owner` lives.
    static void onBackOnline(QObject *owner, std::function<void()> back);
    // Tests: a change of reachability as the platform would report it.
    static void reportForTests(QNetworkInformation::Reachability reachability);
};
