/*
 * Checks how the settings of the internet test are read from a JSON text, whether passed in
 * directly, taken from the stored constant or delivered with a remote configuration. These
 * settings are shared by the whole process, so each test starts from a reset. A well-formed text
 * replaces them, while a malformed one leaves them alone.
 */
#include "connection/internet_test_config.h"

#include "api/config_consts.h"
#include "api/remote_config.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
struct Case
{
    const char *text;
    bool enabled;
    QStringList hosts;
    bool disconnect;
};
} // namespace

TEST(InternetTestConfigTest, readsSwitchHostsAndFailAction)
{
    // The test counts as enabled only with a switch that is on and at least one host: "true" with
    // an empty list gives false. Hosts are read even when the switch is off, so "false" with ["a"]
    // still yields "a". A plain string for "domains" counts as no hosts.
    const Case cases[] = {
        { R"({"status":"true","domains":["http://127.0.0.1:1/a"],"on_fail_action":"disconnect"})", true,
            { "http://127.0.0.1:1/a" }, true },
        { R"({"status":"ON","domains":["a","b"]})", true, { "a", "b" }, false },
        { R"({"status":1,"domains":["a"],"on_fail_action":"notify"})", true, { "a" }, false },
        { R"({"status":"false","domains":["a"]})", false, { "a" }, false },
        { R"({"status":"true","domains":[]})", false, {}, false },
        { R"({"status":"true","domains":"a"})", false, {}, false },
        { R"({"status":"true"})", false, {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        InternetTestConfig::resetForTests();
        InternetTestConfig::applyText(QString::fromUtf8(c.text));
        EXPECT_EQ(InternetTestConfig::internetTestEnabled(), c.enabled);
        EXPECT_EQ(InternetTestConfig::testHosts(), c.hosts);
        EXPECT_EQ(InternetTestConfig::disconnectOnTestFailure(), c.disconnect);
    }
}

TEST(InternetTestConfigTest, unreadableTextKeepsTheEarlierSettings)
{
    InternetTestConfig::resetForTests();
    ConfigConsts::resetForTests();
    ConfigConsts::set(
        "internet_test_status", R"({"status":"1","domains":["a"],"on_fail_action":"disconnect"})");
    InternetTestConfig::applyInternetTestConfig();
    ASSERT_TRUE(InternetTestConfig::internetTestEnabled());
    // The third text is valid JSON, but the number among its hosts spoils all of it: neither the
    // "0" nor "b" is taken over.
    for (const char *bad : { "not json", "[1,2]", R"({"status":"0","domains":["b",3]})" }) {
        SCOPED_TRACE(bad);
        InternetTestConfig::applyText(QString::fromUtf8(bad));
        EXPECT_TRUE(InternetTestConfig::internetTestEnabled());
        EXPECT_EQ(InternetTestConfig::testHosts(), QStringList { "a" });
        EXPECT_TRUE(InternetTestConfig::disconnectOnTestFailure());
    }
    // Absent: the default "{}" turns the test off.
    ConfigConsts::remove("internet_test_status");
    InternetTestConfig::applyInternetTestConfig();
    EXPECT_FALSE(InternetTestConfig::internetTestEnabled());
    EXPECT_EQ(InternetTestConfig::internetTestFailAction(), QString());
    InternetTestConfig::resetForTests();
    ConfigConsts::resetForTests();
}

TEST(InternetTestConfigTest, everyRemoteConfigurationApplyReadsIt)
{
    InternetTestConfig::resetForTests();
    InternetTestConfig::install();
    InternetTestConfig::install(); // once per process, however often asked
    const QJsonObject reply { { "config",
        QJsonObject {
            { "internet_test_status", R"({"status":"true","domains":["http://127.0.0.1:9/x"]})" } } } };
    // Nothing here calls the reader directly; the hook set by install() has to do it.
    RemoteConfig::applyRemoteConfig(reply);
    EXPECT_TRUE(InternetTestConfig::internetTestEnabled());
    EXPECT_EQ(InternetTestConfig::testHosts(), QStringList { "http://127.0.0.1:9/x" });
    // A reply without the key does not keep the earlier value, so the test is turned off.
    RemoteConfig::applyRemoteConfig(QJsonObject { { "config", QJsonObject {} } });
    EXPECT_FALSE(InternetTestConfig::internetTestEnabled());
    InternetTestConfig::resetForTests();
    ConfigConsts::resetForTests();
}
