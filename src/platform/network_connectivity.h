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

    // Calls `back` each time the network comes back after it was down, for
    // as long as `owner` lives.
    static void onBackOnline(QObject *owner, std::function<void()> back);
    // Tests: a change of reachability as the platform would report it.
    static void reportForTests(QNetworkInformation::Reachability reachability);

    // A network to use: Wi-Fi, mobile or Ethernet, or a medium the platform
    // cannot tell while it is not known to be down.
    static bool hasNetwork(
        QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);
    // Calls `changed(hasNetwork)` on each change of reachability or medium,
    // for as long as `owner` lives.
    static void onChanged(QObject *owner, std::function<void(bool)> changed);
    // Tests: a change of both as the platform would report it.
    static void reportForTests(
        QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);
};

// Whether the host has a network right now, as the bring-up asks before it
// retries. The app's graph registers one: the platform's below, or the one
// its boundaries give.
class ConnectivityProbe
{
public:
    virtual ~ConnectivityProbe() = default;
    virtual bool hasConnectivity() = 0;
};

// The platform's answer.
class PlatformConnectivityProbe final : public ConnectivityProbe
{
public:
    bool hasConnectivity() override { return NetworkConnectivity::hasConnectivity(); }
};
