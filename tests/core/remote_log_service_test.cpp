/*
 * Checks that the remote log service takes its event switches and token from configuration, and
 * that bad input or a failing keychain does not reach the caller. The service gets its
 * configuration and secure storage through the callbacks of an Access, here backed by two maps.
 * Each test changes the maps, awaits applyConfig() and looks at the switches or at what was
 * stored.
 */
#include "core/remote_log_service.h"
#include "tests/support/task_wait.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {
// Remote configuration and secure storage kept in two maps.
struct FakeBackends
{
    QHash<QString, QString> config;
    QHash<QString, QString> secure;
    int writes = 0;

    RemoteLogService::Access access()
    {
        RemoteLogService::Access a;
        // The callbacks capture this, so the backends must outlive the service; tests declare them
        // first.
        a.configValue
            = [this](const QString &key, const QString &fallback) { return config.value(key, fallback); };
        a.secureRead = [this](const QString &key) -> QCoro::Task<std::optional<QString>> {
            // An absent key gives nullopt, which keeps "never stored" apart from a stored empty
            // text.
            co_return secure.contains(key) ? std::optional<QString>(secure.value(key)) : std::nullopt;
        };
        a.secureWrite = [this](const QString &key, const QString &value) -> QCoro::Task<> {
            ++writes;
            secure.insert(key, value);
            co_return;
        };
        return a;
    }
};
} // namespace

TEST(RemoteLogService, TakesEventSwitchesAndKeepsBadOnesOut)
{
    FakeBackends backends;
    RemoteLogService service(backends.access());
    EXPECT_TRUE(service.isEventOn(QStringLiteral("api_error"))); // absent counts as on

    // Switches come as texts or booleans: "off" and false turn an event off, "1" turns it on, and
    // an event not named stays on.
    backends.config.insert(QStringLiteral("new_relic_log_events"),
        QStringLiteral(R"({"api_error": "off", "vpn_connect_fail": "1", "node_error_single": false})"));
    waitOrThrow(service.applyConfig());
    EXPECT_FALSE(service.isEventOn(QStringLiteral("api_error")));
    EXPECT_TRUE(service.isEventOn(QStringLiteral("vpn_connect_fail")));
    EXPECT_FALSE(service.isEventOn(QStringLiteral("node_error_single")));
    EXPECT_TRUE(service.isEventOn(QStringLiteral("domain_error_group")));

    // Valid JSON that is not an object is refused like broken text. The earlier switches must
    // survive: had they been cleared, api_error would count as on again.
    for (const char *bad : { "[1, 2]", "not json", "\"text\"" }) {
        backends.config.insert(QStringLiteral("new_relic_log_events"), QString::fromLatin1(bad));
        waitOrThrow(service.applyConfig());
        EXPECT_FALSE(service.isEventOn(QStringLiteral("api_error"))) << bad;
    }
}

TEST(RemoteLogService, StoresAChangedTokenOnceEvenWhenTheConfigurationHasNone)
{
    FakeBackends backends;
    RemoteLogService service(backends.access());
    // The first call stores "{}" for the missing token. The second finds the same text stored and
    // writes nothing, so the count stays at 1.
    waitOrThrow(service.applyConfig());
    waitOrThrow(service.applyConfig());
    EXPECT_EQ(backends.secure.value(RemoteLogService::tokenKey()), QStringLiteral("{}"));
    EXPECT_EQ(backends.writes, 1);

    backends.config.insert(QStringLiteral("new_relic_token"), QStringLiteral(R"({"macosToken": "t-1"})"));
    waitOrThrow(service.applyConfig());
    EXPECT_EQ(
        backends.secure.value(RemoteLogService::tokenKey()), QStringLiteral(R"({"macosToken": "t-1"})"));
    EXPECT_EQ(backends.writes, 2);
}

TEST(RemoteLogService, ApplyNeverFailsItsCaller)
{
    RemoteLogService::Access access;
    access.configValue = [](const QString &, const QString &fallback) { return fallback; };
    access.secureRead = [](const QString &) -> QCoro::Task<std::optional<QString>> {
        // The co_return below is not reached, but it makes the lambda a coroutine, so the
        // exception travels in the task instead of leaving the call itself.
        throw std::runtime_error("keychain locked");
        co_return std::nullopt;
    };
    access.secureWrite = [](const QString &, const QString &) -> QCoro::Task<> { co_return; };
    RemoteLogService service(access);
    EXPECT_NO_THROW(waitOrThrow(service.applyConfig()));
    // create() hands over a raw pointer that the caller owns, hence the delete.
    EXPECT_NO_THROW(delete waitOrThrow(RemoteLogService::create(access)));
}
