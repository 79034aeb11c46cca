/*
 * Checks how the platform's reachability and transport medium become a yes or no. Two tables test
 * the static questions: whether a reachability counts as connected, and whether reachability and
 * medium together make a network. The last test feeds values in through reportForTests and
 * collects what onChanged delivers.
 */
#include "platform/network_connectivity.h"

#include <gtest/gtest.h>

TEST(NetworkConnectivity, OnlyADisconnectedNetworkIsNone)
{
    using R = QNetworkInformation::Reachability;
    const struct
    {
        R reachability;
        bool connected;
    } rows[] = { { R::Unknown, true }, { R::Disconnected, false }, { R::Local, true }, { R::Site, true },
        { R::Online, true } };
    for (const auto &row : rows)
        EXPECT_EQ(NetworkConnectivity::counts(row.reachability), row.connected) << int(row.reachability);
}

TEST(NetworkConnectivity, NetworkIsWifiMobileEthernetOrAnUnknownMediumNotDown)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    const struct
    {
        R reachability;
        M medium;
        bool network;
    } rows[] = { { R::Online, M::WiFi, true }, { R::Online, M::Cellular, true },
        { R::Site, M::Ethernet, true }, { R::Unknown, M::Unknown, true }, { R::Online, M::Bluetooth, false },
        { R::Disconnected, M::Unknown, false }, { R::Disconnected, M::Ethernet, false } };
    for (const auto &row : rows)
        EXPECT_EQ(NetworkConnectivity::hasNetwork(row.reachability, row.medium), row.network)
            << int(row.reachability) << " " << int(row.medium);
}

TEST(NetworkConnectivity, OneEventPerChangeOfEitherValue)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    QObject owner;
    QList<bool> seen;
    NetworkConnectivity::reportForTests(R::Online, M::Unknown);
    NetworkConnectivity::onChanged(&owner, [&](bool network) { seen << network; });
    NetworkConnectivity::reportForTests(R::Online, M::Unknown);
    // Bluetooth and then a disconnected Wi-Fi both answer false, yet each is an event because at
    // least one of the two reported values changed. The repeat of Online and Unknown just above
    // changes neither, so four reports after subscribing give three events.
    NetworkConnectivity::reportForTests(R::Online, M::Bluetooth);
    NetworkConnectivity::reportForTests(R::Disconnected, M::WiFi);
    NetworkConnectivity::reportForTests(R::Online, M::WiFi);
    EXPECT_EQ(seen, (QList<bool> { false, false, true }));
}
