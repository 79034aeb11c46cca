/*
 * Gives each test a controller wired to a simulated tunnel host over the method channel, and takes
 * both down afterwards. SetUp clears process-wide state first, then starts the host, because the
 * port of its proxy has to be known before it goes into the configuration; the controller is built
 * last. The controller's settings and analytics callbacks work on the fixture's own maps, so a
 * test reads those maps to see what was stored or published. Exceptions that reach the guarded
 * zone are collected as text, and TearDown fails the test if there are any.
 */
#pragma once

#include "api/config_consts.h"
#include "connection/internet_test_config.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "core/helpers.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "platform/simulated_tunnel_host.h"
#include "tests/support/task_wait.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A controller talking to a simulated tunnel host over the real channel, with
// every wait shortened and the analytics defaults captured.
class VpnFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InternetTestConfig::resetForTests();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
        resetLogAttributesForTests();
        GuardedZone::setHandler([this](std::exception_ptr e) { escaped << TracedException::textOf(e); });
        host = std::make_unique<SimulatedTunnelHost>(0);
        host->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        BuiltinConfig::setOverride(QStringLiteral("tunnel_proxy_port"), int(host->proxyPort()));
        vpn = makeVpn();
        vpn->registerVpnChannelHandler();
        QObject::connect(vpn.get(), &VpnModel::changed, [this] { ++notifications; });
    }

    // A controller over the fixture's settings and analytics; it reads its
    // settings afresh.
    std::unique_ptr<VpnModel> makeVpn(bool helper = true)
    {
        // The local hides the member of the same name, so a test can build a second controller
        // without disturbing the one from SetUp.
        auto vpn = std::make_unique<VpnModel>();
        vpn->setHelperModeForTests(helper);
        VpnModel::Timing fast;
        fast.statusPollInterval = std::chrono::milliseconds(2);
        fast.probeStagger = std::chrono::milliseconds(150);
        fast.preferredHostDefault = std::chrono::milliseconds(150);
        fast.preferredHostGrace = std::chrono::milliseconds(300);
        fast.unverifiedNoticeDelay = std::chrono::milliseconds(50);
        fast.probeTimeout = std::chrono::milliseconds(400);
        vpn->setTiming(fast);
        VpnModel::Backends backends;
        // A missing key gives none, while a key stored with a null value gives that null, so the
        // controller can tell the two apart.
        backends.readSetting = [this](const QString &key) -> std::optional<QVariant> {
            if (settings.contains(key))
                return settings.value(key);
            return std::nullopt;
        };
        backends.writeSetting = [this](const QString &key, const QVariant &v) { settings.insert(key, v); };
        backends.analyticsDefaults = [this] { return analytics; };
        // Merges key by key: defaults not named in the new map keep their earlier values.
        backends.setAnalyticsDefaults = [this](const QVariantMap &m) {
            for (auto it = m.begin(); it != m.end(); ++it)
                analytics.insert(it.key(), it.value());
        };
        vpn->setBackends(backends);
        return vpn;
    }

    void TearDown() override
    {
        // The controller goes before the host, so the other end of the channel is still there
        // while it is being destroyed.
        vpn.reset();
        host.reset();
        // Let detached work of the dead controller run out.
        settle(20);
        MethodChannel(QString::fromLatin1(VpnModel::kChannelName)).setMethodCallHandler({});
        BuiltinConfig::resetOverrides();
        InternetTestConfig::resetForTests();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
        ConfigConsts::resetForTests();
        GuardedZone::setHandler({});
        // Checked last, so that exceptions thrown by work still running during the settle above
        // also fail the test.
        EXPECT_TRUE(escaped.isEmpty()) << escaped.join(QLatin1Char('\n')).toStdString();
    }

    // A task that throws fails the test instead of hanging it.
    template <class T> static T run(QCoro::Task<T> task)
    {
        return waitOrThrow(std::move(task), std::chrono::seconds(60));
    }
    static void run(QCoro::Task<> task) { waitOrThrow(std::move(task), std::chrono::seconds(60)); }

    static bool waitUntil(const std::function<bool()> &done, int ms = 3000) { return ::waitUntil(done, ms); }

    void giveContext(std::optional<VpnModel::RootContext::UserInfo> user, std::optional<QVariantMap> node)
    {
        // The lambdas hold copies, so the context stays valid after this call. A none passed here
        // means a context without a user or node, which is not the same as having no root context
        // at all.
        VpnModel::RootContext context;
        context.currentUser = [user] { return user; };
        context.selectedNode = [node] { return node; };
        vpn->setRootContext(context);
    }

    std::unique_ptr<SimulatedTunnelHost> host;
    std::unique_ptr<VpnModel> vpn;
    QVariantMap settings;
    QVariantMap analytics;
    QStringList escaped;
    int notifications = 0;
};
