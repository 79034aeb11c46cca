#include "api/config_consts.h"
#include "connection/pages/routing_mode_page_state.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "platform/builtin_config.h"
#include "platform/method_channel.h"
#include "platform/simulated_tunnel_host.h"
#include "tests/connection/pages/connection_pages_fixture.h"
#include "tests/support/task_wait.h"

namespace {

// The mode page over a controller that talks to a simulated tunnel.
class RoutingModePage : public ConnectionPagesFixture
{
protected:
    void SetUp() override
    {
        ConnectionPagesFixture::SetUp();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        BuiltinConfig::setOverride(QStringLiteral("tunnel_proxy_port"), int(tunnel->proxyPort()));
        vpn = std::make_unique<VpnModel>();
        vpn->setHelperModeForTests(true);
        VpnModel::Timing fast;
        fast.statusPollInterval = std::chrono::milliseconds(2);
        vpn->setTiming(fast);
        VpnModel::Backends backends;
        backends.readSetting = [this](const QString &key) -> std::optional<QVariant> {
            if (settings.contains(key))
                return settings.value(key);
            return std::nullopt;
        };
        backends.writeSetting = [this](const QString &key, const QVariant &v) { settings.insert(key, v); };
        vpn->setBackends(backends);
    }
    void TearDown() override
    {
        vpn.reset();
        tunnel.reset();
        settle(20);
        MethodChannel(QString::fromLatin1(VpnModel::kChannelName)).setMethodCallHandler({});
        BuiltinConfig::resetOverrides();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
        ConfigConsts::resetForTests();
        ConnectionPagesFixture::TearDown();
    }
    void useSplitDomain(const char *splitDomain)
    {
        setRoutingModesConfig(
            { { "split_app", "false" }, { "split_domain", QString::fromLatin1(splitDomain) } });
        applyRoutingModesConfig(vpn.get());
    }

    std::unique_ptr<SimulatedTunnelHost> tunnel;
    std::unique_ptr<VpnModel> vpn;
    QVariantMap settings;
};

TEST_F(RoutingModePage, TheSelectedTileDoesNothing)
{
    RoutingModePageState page(vpn.get());
    const QString current = vpn->modeKey();
    waitOrThrow(page.selectModeTask(current));
    EXPECT_TRUE(events->events.isEmpty());
    EXPECT_TRUE(popups.isEmpty());
    EXPECT_EQ(page.modePopupCount(), 0);
}

TEST_F(RoutingModePage, ProxyAfterTunChangesOnlyTheMethod)
{
    useSplitDomain("dynamic");
    RoutingModePageState page(vpn.get());
    waitOrThrow(page.selectModeTask("global_tun"));
    ASSERT_EQ(vpn->modeKey(), "global_tun");
    events->events.clear();
    waitOrThrow(page.selectModeTask("global_proxy"));
    EXPECT_EQ(vpn->modeKey(), "global_proxy");
    EXPECT_EQ(eventNames(), QStringList({ "proxy_mode_change", "routing_mode_change" }));
    EXPECT_EQ(events->events.last().parameters.value("value").toString(), "global_proxy");
    EXPECT_TRUE(page.tileKeys().contains("global_proxy"));
}

TEST_F(RoutingModePage, FixedAndOffHideTiles)
{
    useSplitDomain("fixed");
    {
        RoutingModePageState page(vpn.get());
        EXPECT_EQ(
            page.tileKeys(), QStringList({ "global_tun", "global_proxy", "split_proxy_domain_included" }));
        const int row = int(page.tileKeys().indexOf("split_proxy_domain_included"));
        EXPECT_EQ(page.data(page.index(row), RoutingModePageState::NameRole).toString(),
            LocaleModel::instance().translate("split_proxy_mode"));
    }
    useSplitDomain("off");
    RoutingModePageState page(vpn.get());
    EXPECT_EQ(page.tileKeys(), QStringList({ "global_tun", "global_proxy" }));
}

TEST_F(RoutingModePage, ThePopupCountGrowsToTheLimitAndTheBoxStoresIt)
{
    useSplitDomain("dynamic");
    RoutingModePageState page(vpn.get());
    const QStringList keys { "global_tun", "global_proxy", "global_tun", "global_proxy" };
    for (const QString &key : keys)
        waitOrThrow(page.selectModeTask(key));
    EXPECT_EQ(popups.size(), 3);
    EXPECT_EQ(prefs->getInt("routeModePopupCount").value_or(-1), 3);

    ASSERT_TRUE(waitOrThrow(prefs->setInt("routeModePopupCount", 1)));
    popups.clear();
    tickNotShowAgain = true;
    RoutingModePageState again(vpn.get());
    waitOrThrow(again.selectModeTask("global_tun"));
    waitOrThrow(again.selectModeTask("global_proxy"));
    EXPECT_EQ(popups.size(), 1);
    EXPECT_EQ(prefs->getInt("routeModePopupCount").value_or(-1), 3);
}

TEST_F(RoutingModePage, LoadsWithoutWarnings)
{
    useSplitDomain("dynamic");
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            auto *state = new RoutingModePageState(vpn.get());
            QQuickItem *page = loadPage("RoutingModePage", state);
            ASSERT_TRUE(page);
            state->setParent(page);
            QmlHarness::settle(30);
            EXPECT_TRUE(findItem(page, "routingModeTile_global_tun"));
        }
    }
}

} // namespace
