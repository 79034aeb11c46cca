#pragma once

// Shared set-up of the discovery, fallback-page and configuration tests: the
// app's graph, a clean host state, short probe time-outs, fake hosts on
// loopback, and host effects that record the stored lists instead of
// touching the keychain.
#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/config_consts.h"
#include "api/server_discovery.h"
#include "core/app_values.h"
#include "platform/builtin_config.h"
#include "platform/clock.h"
#include "tests/api/recording_host_effects.h"
#include "tests/fake_service/fake_service.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

class DiscoveryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // What the calls read from the app (the signed-in user's token, the
        // locale's configuration) comes from the graph the app builds.
        graph.build();
        resetAll();
        auto recording = std::make_unique<RecordingHostEffects>();
        effects = recording.get();
        setHostEffects(std::move(recording));
        // Nothing built in unless a test says so.
        BuiltinConfig::setOverrides({ { QStringLiteral("default_hub_hosts"), QJsonArray() },
            { QStringLiteral("default_needle_urls"), QJsonArray() },
            { QStringLiteral("channel_default_hubs"), QJsonObject() } });
    }
    void TearDown() override
    {
        // Let background probes of the test end before the state goes.
        QTest::qWait(50);
        resetAll();
        setHostEffects(nullptr);
        BuiltinConfig::resetOverrides();
        Clock::resetForTests();
    }
    // Back to a first start, with the short time-outs of the tests.
    static void resetAll()
    {
        resetApiHostStateForTests();
        ConfigConsts::resetForTests();
        AppValues::resetForTests();
        ServerDiscovery::resetForTests();
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        AppValues::setInstallChannel(QStringLiteral("korvinet"));
        ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(400), std::chrono::milliseconds(700));
    }

    // A distinct base URL on loopback where nothing listens (low ports).
    QString deadHost() { return QStringLiteral("http://127.0.0.1:%1").arg(++m_deadPorts); }
    static void useBuiltIn(const QString &key, const QStringList &values)
    {
        BuiltinConfig::setOverride(key, QJsonArray::fromStringList(values));
    }

    // Runs discovery to its end; counts the found calls.
    void discover(DiscoveryOptions options = {})
    {
        // A run that throws fails the test instead of hanging it.
        waitOrThrow(ServerDiscovery::discoverHosts([this] { ++found; }, std::move(options)),
            std::chrono::seconds(60));
    }

    TestAppGraph graph;
    FakeService fake;
    RecordingHostEffects *effects = nullptr;
    int found = 0;

private:
    int m_deadPorts = 100;
};
