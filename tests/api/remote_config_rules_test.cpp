// Feature-switch rules and number reading of the remote configuration.
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "core/app_values.h"
#include "platform/package_info.h"
#include "platform/service_registry.h"

#include <gtest/gtest.h>

namespace {

// Makes the process look like another build by replacing the registered PackageInfo and the
// install channel. AppValues is reset before the channel is set, so that the reset cannot undo it.
void useBuild(const QString &version, const QString &bundle, const QString &channel)
{
    auto &registry = ServiceRegistry::instance();
    registry.setAllowReassignment(true);
    registry.registerInstance(
        new PackageInfo { QStringLiteral("korvinet"), bundle, version, QStringLiteral("1") });
    AppValues::resetForTests();
    AppValues::setInstallChannel(channel);
}

// Works on values set directly in ConfigConsts, without a reply. The teardown registers the
// version and bundle id the tests were compiled with, so the builds made up here do not reach
// other tests.
class RemoteConfigRules : public ::testing::Test
{
protected:
    void SetUp() override { ConfigConsts::resetForTests(); }
    void TearDown() override
    {
        ConfigConsts::resetForTests();
        useBuild(
            QStringLiteral(KORV_APP_VERSION), QStringLiteral(KORV_BUNDLE_ID), QStringLiteral("korvinet"));
    }
};

TEST_F(RemoteConfigRules, DottedVersionsCompareByNumberWithMissingPiecesAsZero)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // "1.10" is above "1.9" because 10 is greater than 9, where a text comparison would say the
    // opposite. "1.2" equals "1.2.0" because the missing third piece counts as 0. The results are
    // exactly -1, 0 or 1.
    const Case cases[] = {
        { "1.2", "1.2.0", 0 },
        { "1.10", "1.9", 1 },
        { "1.1.9", "1.2", -1 },
        { "2", "1.99.99", 1 },
        { "2.0.1", "2", 1 },
        { "0.9", "1", -1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemoteConfig::compareDottedVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F(RemoteConfigRules, SwitchFollowsStatusTargetAndVersionRules)
{
    struct Case
    {
        const char *name;
        const char *version;
        const char *channel;
        const char *value;
        bool on;
    };
    // A switch is on when its status reads as on and a key that fits the build has a rule that
    // fits the version. Keys are a platform, a channel, a bundle id, or one of the first two
    // joined to a bundle id by "::". Rules are "all", a strict "<" or ">", or exact versions
    // separated by "|". Version 2.0.0 equals 2, so ">2" leaves it off, while 2.0.1 passes.
    const Case cases[] = {
        { "below 1.2 for 1.1.9", "1.1.9", "korvinet", R"({"status":"on","macos":"<1.2"})", true },
        { "below 1.2 for 1.2", "1.2", "korvinet", R"({"status":"on","macos":"<1.2"})", false },
        { "below 1.2 for 1.2.0", "1.2.0", "korvinet", R"({"status":"on","macos":"<1.2"})", false },
        { "above 2 for 2.0.0", "2.0.0", "korvinet", R"({"status":"1","macos":">2"})", false },
        { "above 2 for 2.0.1", "2.0.1", "korvinet", R"({"status":"TRUE","macos":">2"})", true },
        { "exact version among parts", "1.4.2", "korvinet", R"({"status":"on","macos":" 1.0 | 1.4.2 "})",
            true },
        { "greater-or-equal never matches", "3.0", "korvinet", R"({"status":"on","macos":">=1.0"})", false },
        { "status off", "1.0", "korvinet", R"({"status":"off","macos":"all"})", false },
        { "no status", "1.0", "korvinet", R"({"macos":"all"})", false },
        { "empty rule", "1.0", "korvinet", R"({"status":"on","macos":"  "})", false },
        { "not json", "1.0", "korvinet", "on", false },
        { "a list, not a map", "1.0", "korvinet", R"(["status","on"])", false },
        { "channel rule", "1.0", "seo", R"({"status":"on","seo":"ALL"})", true },
        { "bundle rule", "1.0", "korvinet", R"({"status":"on","com.example.b":"all"})", true },
        { "channel and bundle, right pair", "1.0", "seo", R"({"status":"on","seo::com.example.b":"all"})",
            true },
        { "channel and bundle, other channel", "1.0", "korvinet",
            R"({"status":"on","seo::com.example.b":"all"})", false },
        { "platform and bundle", "1.0", "korvinet", R"({"status":"on","macos::com.example.b":"1.0"})", true },
        { "other platform only", "1.0", "korvinet", R"({"status":"on","windows":"all"})", false },
    };
    for (const Case &c : cases) {
        useBuild(c.version, QStringLiteral("com.example.b"), c.channel);
        ConfigConsts::set(QStringLiteral("some_switch"), QString::fromUtf8(c.value));
        EXPECT_EQ(RemoteConfig::isConfigSwitchOn(QStringLiteral("some_switch")), c.on) << c.name;
    }
    EXPECT_FALSE(RemoteConfig::isConfigSwitchOn(QStringLiteral("absent_switch")));
}

TEST_F(RemoteConfigRules, NumbersFallBackToTheDefaultAndNeverGoNegative)
{
    struct Case
    {
        const char *name;
        std::optional<QString> value;
        double fallback;
        double expected;
    };
    const Case cases[] = {
        { "negative value", QStringLiteral("-5"), 7, 0 },
        { "fraction", QStringLiteral("2.5"), 7, 2.5 },
        { "zero", QStringLiteral("0"), 7, 0 },
        { "padded", QStringLiteral(" 12 "), 7, 12 },
        { "not a number", QStringLiteral("wide"), 7, 7 },
        { "not finite", QStringLiteral("nan"), 7, 7 },
        { "absent", std::nullopt, 7, 7 },
        { "absent with negative default", std::nullopt, -3, 0 },
    };
    for (const Case &c : cases) {
        // Without this reset the absent rows would still find the value set by the row before
        // them.
        ConfigConsts::resetForTests();
        if (c.value)
            ConfigConsts::set(QStringLiteral("menu_font_scale"), *c.value);
        EXPECT_DOUBLE_EQ(
            RemoteConfig::configNumber(QStringLiteral("menu_font_scale"), c.fallback), c.expected)
            << c.name;
    }
}

} // namespace
