#include "app/app_graph.h"
#include "app/shell_wiring.h"
#include "connection/internet_test_config.h"
#include "connection/vpn_model.h"
#include "platform/service_registry.h"
#include "shell/pages/home_page_state.h"
#include "tests/support/task_wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
void failAction(const char *action)
{
    const QJsonObject config { { "status", "false" }, { "on_fail_action", action } };
    InternetTestConfig::applyText(QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)));
}
} // namespace

// The connection state is the tunnel's as it is now, and the texts are
// re-read on every tunnel change, also one that keeps the tunnel flag and
// the internet status (here: the fail action, which decides the state).
TEST(HomeStatus, FollowsEveryTunnelChange)
{
    ServiceRegistry::instance().resetForTests();
    InternetTestConfig::resetForTests();
    wireShell(AppBoundaries {}, nullptr);
    auto *vpn = new VpnModel;
    ServiceRegistry::instance().registerInstance<VpnModel>(vpn);
    vpn->setConnected(true);
    vpn->setInternetStatus(0);
    {
        HomePageState home;
        EXPECT_EQ(home.connectionState(), "connected");
        QSignalSpy texts(&home, &HomePageState::textsChanged);

        failAction("disconnect");
        vpn->notifyListeners();
        EXPECT_EQ(home.connectionState(), "connecting") << "up but not yet carrying traffic";
        EXPECT_GE(texts.size(), 1);
        const qsizetype afterFirst = texts.size();

        vpn->setInternetStatus(1);
        vpn->notifyListeners();
        EXPECT_EQ(home.connectionState(), "connected");
        EXPECT_GT(texts.size(), afterFirst);
    }
    InternetTestConfig::resetForTests();
    ServiceRegistry::instance().resetForTests();
    settle(10);
}
