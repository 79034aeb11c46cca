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
    NetworkConnectivity::setProbeForTests([] { return false; });
    EXPECT_FALSE(NetworkConnectivity::hasConnectivity());
    NetworkConnectivity::setProbeForTests({});
}
