/*
 * Tests how the routing mode follows from the tunnel type, the remote switches and the stored
 * settings, and what then reaches the tunnel. A configuration is set or taken first and applied
 * second; the apply updates flags that live outside the controller and, when it is given one,
 * brings that controller in line. The later tests change the mode through setters, run
 * applyRoutingMode and read the host's call log, clearing it between steps so that an expectation
 * covers one step. The controller remembers what it has sent, so the order of these steps is part
 * of each test.
 */
#include "tests/connection/vpn_fixture.h"

#include "api/remote_config.h"

#include <QJsonDocument>

namespace {

using RoutingModes = VpnFixture;

// Sets the domain switch with app filters off and applies it. With a null vpn only the flags
// change and no controller is passed for correction.
void useSplitDomain(const char *splitDomain, VpnModel *vpn = nullptr)
{
    setRoutingModesConfig({ { "split_app", "false" }, { "split_domain", QString::fromLatin1(splitDomain) } });
    applyRoutingModesConfig(vpn);
}

// Keeps the table's order, so comparing the result also checks the order in which modes are
// offered.
QStringList keysOf(const RoutingModeTable &table)
{
    QStringList keys;
    for (const RoutingModeEntry &entry : table)
        keys << entry.key;
    return keys;
}

// Split entries as "key=available" (plus "*" when it carries a short name).
QStringList availabilityOf(const RoutingModeTable &table)
{
    QStringList out;
    for (const RoutingModeEntry &entry : table) {
        // A missing field reads as false, so a row without "global" counts as a split mode and one
        // without "available" as not available.
        if (entry.fields.value("global").toBool())
            continue;
        out << entry.key + '=' + (entry.fields.value("available").toBool() ? "1" : "0")
                + (entry.fields.contains("default_translation_key") ? "*" : "");
    }
    return out;
}

} // namespace

// Tunnel mode x remote "split_domain" x stored settings -> what the
// controller reads and the modes it offers.
TEST_F(RoutingModes, DerivedValuesFollowTheTunnelModeTheSwitchesAndTheSettings)
{
    // In each row routeMode is "split" exactly when the filter is non-empty, even with the global
    // flag held. With the helper, useProxy is true when global is off or the proxy is preferred;
    // with the extension it stays false. The key joins route, carrier and filter: dynamic with
    // globalMode true and domain_included gives "split_tun_domain_included", and with globalMode
    // false the carrier becomes "proxy".
    const struct
    {
        bool helper;
        const char *splitDomain;
        QVariantMap stored;
        bool global;
        bool useProxy;
        const char *filter;
        const char *routeMode;
        const char *modeKey;
    } cases[] = {
        { true, "fixed", {}, true, false, "", "global", "global_tun" },
        { true, "fixed", { { "proxyPreferred", true } }, true, true, "", "global", "global_proxy" },
        { true, "fixed", { { "globalMode", false } }, false, true, "domain_included", "split",
            "split_proxy_domain_included" },
        // Not configurable: the stored filter is ignored.
        { true, "fixed", { { "globalMode", false }, { "splitModeFilter", "domain_excluded" } }, false, true,
            "domain_included", "split", "split_proxy_domain_included" },
        { true, "weird", { { "globalMode", false }, { "splitModeFilter", "domain_excluded" } }, false, true,
            "domain_included", "split", "split_proxy_domain_included" },
        { true, "off", { { "globalMode", false }, { "splitModeFilter", "domain_included" } }, true, false, "",
            "global", "global_tun" },
        { true, "dynamic", { { "globalMode", true }, { "splitModeFilter", "domain_included" } }, true, false,
            "domain_included", "split", "split_tun_domain_included" },
        { true, "dynamic", { { "globalMode", false }, { "splitModeFilter", "domain_excluded" } }, false, true,
            "domain_excluded", "split", "split_proxy_domain_excluded" },
        // The filter's first read follows the global flag.
        { true, "dynamic", { { "globalMode", false } }, false, true, "domain_included", "split",
            "split_proxy_domain_included" },
        { false, "fixed", { { "globalMode", false }, { "proxyPreferred", true } }, false, false,
            "domain_included", "split", "split_net_ext_domain_included" },
        { false, "dynamic", { { "proxyPreferred", true } }, true, false, "", "global", "global_net_ext" },
        { false, "off", { { "globalMode", false } }, true, false, "", "global", "global_net_ext" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.splitDomain) + (c.helper ? " helper " : " extension ")
            + QJsonDocument::fromVariant(c.stored).toJson(QJsonDocument::Compact).toStdString());
        // The settings are replaced before a new controller is made for the row, so no value
        // remembered from an earlier row can affect the result.
        settings = c.stored;
        std::unique_ptr<VpnModel> model = makeVpn(c.helper);
        useSplitDomain(c.splitDomain, model.get());
        EXPECT_EQ(model->isGlobalMode(), c.global);
        EXPECT_EQ(model->useProxy(), c.useProxy);
        EXPECT_EQ(model->filter(), QString::fromLatin1(c.filter));
        EXPECT_EQ(model->routeMode(), QString::fromLatin1(c.routeMode));
        EXPECT_EQ(model->modeKey(), QString::fromLatin1(c.modeKey));
        // The whole map is compared, so an added default or a corrected filter would show up here,
        // even where the effective value differs from the stored one.
        EXPECT_EQ(settings, c.stored) << "reading and applying the switches store nothing";
    }
}

// The switches never remove a row: "off" still lists both split modes and only marks them
// unavailable. "fixed" allows the included filter alone, "dynamic" allows both and drops the short
// name.
TEST_F(RoutingModes, TheTableOffersTheModesOfTheTunnelModeAndMarksWhatTheSwitchesAllow)
{
    const struct
    {
        bool helper;
        const char *splitDomain;
        QStringList keys;
        QStringList split;
    } cases[] = {
        { true, "fixed",
            { "global_tun", "global_proxy", "split_proxy_domain_included", "split_proxy_domain_excluded" },
            { "split_proxy_domain_included=1*", "split_proxy_domain_excluded=0" } },
        { true, "dynamic",
            { "global_tun", "global_proxy", "split_proxy_domain_included", "split_proxy_domain_excluded" },
            { "split_proxy_domain_included=1", "split_proxy_domain_excluded=1" } },
        { true, "off",
            { "global_tun", "global_proxy", "split_proxy_domain_included", "split_proxy_domain_excluded" },
            { "split_proxy_domain_included=0*", "split_proxy_domain_excluded=0" } },
        { false, "fixed",
            { "global_net_ext", "split_net_ext_domain_included", "split_net_ext_domain_excluded" },
            { "split_net_ext_domain_included=1*", "split_net_ext_domain_excluded=0" } },
        { false, "dynamic",
            { "global_net_ext", "split_net_ext_domain_included", "split_net_ext_domain_excluded" },
            { "split_net_ext_domain_included=1", "split_net_ext_domain_excluded=1" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.splitDomain) + (c.helper ? " helper" : " extension"));
        // No controller is needed, because the table is built from the flags and the helper
        // argument.
        useSplitDomain(c.splitDomain);
        const RoutingModeTable table = routingModeTable(c.helper);
        EXPECT_EQ(keysOf(table), c.keys);
        EXPECT_EQ(availabilityOf(table), c.split);
        // The last key is a split mode in each case. The entry is dereferenced without a check,
        // which works because the key comes from the same table.
        EXPECT_EQ(routingModeEntry(table, c.keys.last())->value("method").toString(),
            c.helper ? "proxy" : "net_ext");
    }
    // Under "fixed" the included mode is shortened to "split_proxy". The excluded mode has no
    // short name and the tun key is not among the offered ones, so both come back unchanged.
    useSplitDomain("fixed");
    EXPECT_EQ(routingModeNameBase("split_proxy_domain_included", true), "split_proxy");
    EXPECT_EQ(routingModeNameBase("split_proxy_domain_excluded", true), "split_proxy_domain_excluded");
    EXPECT_EQ(routingModeNameBase("split_tun_domain_included", true), "split_tun_domain_included");
}

TEST_F(RoutingModes, FlagsStartAsSplitRoutingAllowsEverythingAndAreAllNamed)
{
    // Has to be read before anything is applied, since the first apply replaces these starting
    // values.
    const QHash<QString, bool> flags = splitModeFlags();
    EXPECT_EQ(flags.size(), 6);
    EXPECT_TRUE(flags.value("split_mode_available"));
    EXPECT_TRUE(flags.value("split_app_mode_enabled"));
    EXPECT_FALSE(flags.value("split_mode_default"));
    EXPECT_TRUE(flags.value("split_domain_mode_dynamic"));
    EXPECT_TRUE(flags.value("split_mode_configurable"));
    // An unknown name throws instead of reading as false, so a misspelt flag cannot pass for a
    // switch that is off.
    EXPECT_THROW(splitModeFlag("split_mode_missing"), TracedException);
    // The built-in configuration is the fixed domain mode without app filters.
    applyRoutingModesConfig(nullptr);
    EXPECT_FALSE(splitModeFlag("split_app_mode_enabled"));
    EXPECT_FALSE(splitModeFlag("split_domain_mode_dynamic"));
    EXPECT_TRUE(splitModeFlag("split_mode_default"));
}

// A filter the switches no longer allow sends the controller back to global
// routing; both settings are written. Switching split routing off entirely
// only reads as global and keeps the stored choices.
TEST_F(RoutingModes, ApplyingTheSwitchesDropsAFilterTheyNoLongerAllow)
{
    // Stored before the controller is made, so that it starts out with the app filter already
    // chosen.
    settings = { { "globalMode", false }, { "splitModeFilter", "apps_included" } };
    vpn = makeVpn();
    // "on" turns the app filters on, which makes "apps_included" a permitted filter and leaves the
    // choice alone.
    setRoutingModesConfig({ { "split_app", "on" }, { "split_domain", "dynamic" } });
    applyRoutingModesConfig(vpn.get());
    EXPECT_EQ(vpn->filter(), "apps_included");
    EXPECT_FALSE(vpn->isGlobalMode());

    // Only the app switch changes. Domain filters are still allowed, yet the controller goes to
    // global routing and does not swap in a domain filter.
    setRoutingModesConfig({ { "split_app", "false" }, { "split_domain", "dynamic" } });
    applyRoutingModesConfig(vpn.get());
    EXPECT_EQ(vpn->filter(), "");
    EXPECT_TRUE(vpn->isGlobalMode());
    // Both settings are rewritten, so turning app filters on again later would not bring the old
    // choice back.
    EXPECT_EQ(settings.value("splitModeFilter"), "");
    EXPECT_EQ(settings.value("globalMode"), true);

    settings = { { "globalMode", false }, { "splitModeFilter", "domain_included" } };
    vpn = makeVpn();
    useSplitDomain("off", vpn.get());
    EXPECT_TRUE(vpn->isGlobalMode());
    // The stored choice differs from what isGlobalMode reports. This is what lets the user's split
    // mode return once the switch does.
    EXPECT_EQ(settings.value("globalMode"), false);
    EXPECT_EQ(settings.value("splitModeFilter"), "domain_included");

    // A remote value that is not an object keeps the last good one.
    ConfigConsts::set("routing_modes", "[1, 2]");
    EXPECT_FALSE(takeRoutingModesConfig());
    EXPECT_EQ(routingModesConfig().value("split_domain").toString(), "off");
    // The capital letter shows that the value is matched without regard to case; a missing
    // "split_app" does not make the object unusable.
    ConfigConsts::set("routing_modes", R"({"split_domain": "Dynamic"})");
    EXPECT_TRUE(takeRoutingModesConfig());
    applyRoutingModesConfig(nullptr);
    EXPECT_TRUE(splitModeFlag("split_mode_configurable"));
}

// An unchanged global flag is still written and announced until both the
// analytics defaults and the log attributes hold "global_mode".
TEST_F(RoutingModes, SetGlobalModeWritesTheEffectiveValueUntilBothListenersHaveIt)
{
    // The stored value already equals the one set below, so the notification can only come from
    // the value not having been published yet.
    settings = { { "globalMode", true } };
    vpn->setGlobalMode(true);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(analytics.value("global_mode"), true);
    EXPECT_EQ(commonLogAttributes().value("global_mode"), true);
    // Removing the key makes a write visible: if the second call stored anything, the key would be
    // back.
    settings.remove("globalMode");
    vpn->setGlobalMode(true);
    EXPECT_EQ(notifications, 1) << "published to both: an unchanged value does nothing";
    EXPECT_FALSE(settings.contains("globalMode"));

    // Empties one of the two listeners. That alone is enough for the same value to be written and
    // announced again.
    resetLogAttributesForTests();
    vpn->setGlobalMode(true);
    EXPECT_EQ(notifications, 2) << "the log attributes lost it";
    EXPECT_EQ(settings.value("globalMode"), true);

    // With split routing off the effective value is written, not the choice.
    useSplitDomain("off");
    // Asks for false while split routing is off. The effective value stays true and is what
    // settings and analytics receive, while globalChoice keeps the false.
    vpn->setGlobalMode(false);
    EXPECT_EQ(settings.value("globalMode"), true);
    EXPECT_EQ(analytics.value("global_mode"), true);
    EXPECT_EQ(notifications, 3);
    EXPECT_FALSE(vpn->globalChoice());
}

TEST_F(RoutingModes, SetFilterWritesTheEffectiveFilterOnlyOnAChange)
{
    settings = { { "globalMode", false } };
    // With global off and no stored filter, the first read already yields domain_included, so
    // setting it is no change.
    vpn->setFilter("domain_included");
    EXPECT_EQ(notifications, 0) << "the first read already gave that filter";
    vpn->setFilter("domain_excluded");
    EXPECT_EQ(settings.value("splitModeFilter"), "domain_excluded");
    EXPECT_EQ(notifications, 1);
    useSplitDomain("fixed");
    // An app filter is asked for while only the fixed domain filter is allowed. The effective
    // filter moves from domain_excluded to domain_included, and that move is written and
    // announced.
    vpn->setFilter("apps_excluded");
    EXPECT_EQ(settings.value("splitModeFilter"), "domain_included") << "not configurable: the effective one";
    vpn->setProxyPreferred(true);
    vpn->setProxyPreferred(true);
    EXPECT_EQ(settings.value("proxyPreferred"), true);
    // One for domain_excluded, one for the return to domain_included and one for the first
    // setProxyPreferred; its repeat adds nothing.
    EXPECT_EQ(notifications, 3);
}

// What reaches the tunnel, read from its call log.
TEST_F(RoutingModes, TheFirstApplyAlwaysSendsAndAnUnchangedOneSendsNothing)
{
    // Global is the default, yet "on" is sent, because a new controller cannot know what the
    // tunnel currently holds.
    run(vpn->applyRoutingMode());
    EXPECT_EQ(host->calledMethods(), QStringList { "set_force_routing" });
    EXPECT_EQ(host->forceRouting(), "on");
    host->clearCalls();
    run(vpn->applyRoutingMode());
    EXPECT_TRUE(host->calledMethods().isEmpty());

    // Split: the flag goes off and the rules follow, once.
    vpn->setGlobalMode(false);
    host->clearCalls();
    run(vpn->applyRoutingMode());
    EXPECT_EQ(host->calledMethods(), (QStringList { "set_force_routing", "set_rules", "set_cidr_rules" }));
    EXPECT_EQ(host->forceRouting(), "off");
    EXPECT_EQ(host->rules(), "((?:-^-^-))|()");
    host->clearCalls();
    run(vpn->applyRoutingMode());
    EXPECT_TRUE(host->calledMethods().isEmpty());

    // Dynamic, global flag held, a stored domain filter: split by name, yet
    // the tunnel is told "on" and gets no rules.
    vpn->setGlobalMode(true);
    host->clearCalls();
    run(vpn->applyRoutingMode());
    EXPECT_EQ(vpn->routeMode(), "split");
    EXPECT_EQ(host->calledMethods(), QStringList { "set_force_routing" });
    EXPECT_EQ(host->forceRouting(), "on");
}

// Two quick changes while up: the first apply cannot reconnect because the
// mode moved on; the second, which saw one mode throughout, does, once.
TEST_F(RoutingModes, TwoQuickChangesEndInOneReconnect)
{
    // Lets the connect finish without further polls; a reconnect only takes place on a tunnel that
    // is up.
    host->setPollsUntilUp(0);
    run(vpn->connect());
    host->clearCalls();
    host->setCallDelay("set_force_routing", 30); // the second change comes while the first is on its way
    vpn->setGlobalMode(false);
    // A QCoro task starts running when it is created, so this one is already inside the delayed
    // call when the mode changes on the next line. Awaiting it here would let it finish and lose
    // the overlap.
    QCoro::Task<> first = vpn->applyRoutingMode(true);
    vpn->setGlobalMode(true);
    QCoro::Task<> second = vpn->applyRoutingMode(true);
    run(std::move(first));
    // After the first apply the tunnel is still owed a connect. The pending flag passes that on to
    // the second apply, so that "on" is called once and with the final mode.
    EXPECT_TRUE(vpn->reconnectPending()) << host->calledMethods().join(',').toStdString();
    EXPECT_EQ(host->callCount("on"), 0);
    run(std::move(second));
    EXPECT_EQ(host->callCount("off"), 1);
    EXPECT_EQ(host->callCount("on"), 1);
    EXPECT_TRUE(vpn->connected());
    EXPECT_FALSE(vpn->reconnectPending());
    const QStringList methods = host->calledMethods();
    // indexOf finds the first of each call: the disconnect comes before any change of the flag, so
    // the running tunnel is not switched under way.
    EXPECT_LT(methods.indexOf("off"), methods.indexOf("set_force_routing")) << "the disconnect goes first";
    // The last change was back to global, so the flag must end as "on" whatever the first apply
    // sent.
    EXPECT_EQ(host->forceRouting(), "on");
}

// The reconnect argument only matters for a tunnel that is up. A changed mode alone must not start
// a connection the user did not ask for.
TEST_F(RoutingModes, AReconnectingApplyWhileDownNeitherDisconnectsNorConnects)
{
    vpn->setGlobalMode(false);
    run(vpn->applyRoutingMode(true));
    EXPECT_EQ(host->callCount("off"), 0);
    EXPECT_EQ(host->callCount("on"), 0);
}

// A call the tunnel refused is sent again by the next apply (once: nothing
// retries on its own), and the failure is reported through "print".
TEST_F(RoutingModes, AFailedTunnelCallIsSentAgainByTheNextApply)
{
    vpn->setGlobalMode(false);
    for (const char *method : { "set_force_routing", "set_rules", "set_cidr_rules" }) {
        SCOPED_TRACE(method);
        // A new controller for each method has sent nothing yet, so all three calls are due and
        // the chosen one can be refused.
        vpn = makeVpn();
        vpn->setGlobalMode(false);
        host->clearCalls();
        host->scriptPlatformError(QString::fromLatin1(method), "refused");
        run(vpn->applyRoutingMode());
        EXPECT_EQ(host->callCount(QString::fromLatin1(method)), 1);
        EXPECT_TRUE(host->printed().join('\n').contains(QString::fromLatin1(method) + ": refused"));
        // The refusal has to be lifted before the next apply, or that one would fail in the same
        // way.
        host->clearScripts();
        host->clearCalls();
        run(vpn->applyRoutingMode());
        // Only the refused method is repeated: each of the three calls is remembered separately,
        // and the two that went through are not sent again.
        EXPECT_EQ(host->calledMethods(), QStringList { QString::fromLatin1(method) });
        host->clearCalls();
        // The repeat succeeded and is now remembered too, so a third apply has nothing left to
        // send.
        run(vpn->applyRoutingMode());
        EXPECT_TRUE(host->calledMethods().isEmpty());
    }
}

// After a configuration apply, a split tunnel that is down gets its rules.
TEST_F(RoutingModes, TheInternetTestApplyPushesRulesOnlyToASplitTunnelThatIsDown)
{
    InternetTestConfig::pushRulesWhileDown(*vpn);
    // The push returns nothing to wait on, so time is given before an empty log counts as proof.
    settle(20);
    EXPECT_TRUE(host->calledMethods().isEmpty()) << "global";
    vpn->setGlobalMode(false);
    host->setPollsUntilUp(0);
    run(vpn->connect());
    // Connecting makes calls of its own; they are cleared so that the empty log below speaks only
    // for the push.
    host->clearCalls();
    InternetTestConfig::pushRulesWhileDown(*vpn);
    settle(20);
    EXPECT_TRUE(host->calledMethods().isEmpty()) << "up";
    run(vpn->disconnect());
    host->clearCalls();
    InternetTestConfig::pushRulesWhileDown(*vpn);
    // The CIDR rules are sent last, so once they appear the list of calls is complete. The force
    // flag is not among them: this push carries rules only.
    ASSERT_TRUE(waitUntil([this] { return host->callCount("set_cidr_rules") == 1; }));
    EXPECT_EQ(host->calledMethods(), (QStringList { "set_rules", "set_cidr_rules" }));
}

// Every apply of the remote configuration takes the routing switches and the
// popular sites; a reply without them keeps the last good values.
TEST_F(RoutingModes, EveryRemoteConfigurationApplyTakesTheSwitchesAndTheSites)
{
    installRoutingConfigSteps();
    installRoutingConfigSteps(); // once per process, however often asked
    // The switches and the sites are JSON texts inside string values, not nested objects, so each
    // is parsed on its own and can fail on its own.
    const QJsonObject reply { { "config",
        QJsonObject { { "routing_modes", R"({"split_app": "1", "split_domain": "off"})" },
            { "split_routing_popular_sites", R"([{"name": "Only", "aliasURL": ["only.test"]}])" } } } };
    RemoteConfig::applyRemoteConfig(reply);
    // "off" makes split modes unavailable while "1" still enables the app flag: the two switches
    // are evaluated independently.
    EXPECT_FALSE(splitModeFlag("split_mode_available"));
    EXPECT_TRUE(splitModeFlag("split_app_mode_enabled"));
    ASSERT_EQ(popularSites().size(), 1);
    // One key holds text that is not JSON and the other is absent. Both cases have to leave the
    // values of the first reply in place.
    RemoteConfig::applyRemoteConfig(
        QJsonObject { { "config", QJsonObject { { "routing_modes", "oops" } } } });
    EXPECT_FALSE(splitModeFlag("split_mode_available"));
    EXPECT_EQ(popularSites().size(), 1);
}
