/*
 * Tests the routing mode page and its split-rule editor by calling their state objects directly,
 * and in two tests by loading the page itself as well. Choosing a tile goes through the page state
 * to a VpnModel, which keeps its settings in a map owned by the test and reaches a simulated
 * tunnel over the method channel. The editor changes process-wide rules keyed by mode, and from
 * there the rules go to the preferences and the tunnel. Modes, rules, overrides and the language
 * are process-wide, so the fixtures reset what they touch before the next test. A routing config
 * is applied to one controller, so it has to come after that controller is made.
 */
#include "api/api_host_state.h"
#include "api/config_consts.h"
#include "connection/pages/routing_mode_page_state.h"
#include "connection/pages/split_rules_page_state.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "content/web_logos.h"
#include "platform/builtin_config.h"
#include "platform/method_channel.h"
#include "platform/simulated_tunnel_host.h"
#include "tests/connection/pages/connection_pages_fixture.h"
#include "tests/fake_service/fake_service.h"
#include "tests/support/task_wait.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The mode page over a controller that talks to a simulated tunnel.
class RoutingModePage : public ConnectionPagesFixture
{
protected:
    // The resets come first so that the controller starts from default modes and rules. The tunnel
    // host must be plugged into the channel and its proxy port published before makeVpn builds the
    // controller that uses both.
    void SetUp() override
    {
        ConnectionPagesFixture::SetUp();
        resetRoutingModesForTests();
        resetSplitRulesForTests();
        tunnel = std::make_unique<SimulatedTunnelHost>(0);
        tunnel->plugInto(QString::fromLatin1(VpnModel::kChannelName));
        BuiltinConfig::setOverride(QStringLiteral("tunnel_proxy_port"), int(tunnel->proxyPort()));
        makeVpn();
    }
    // A controller over the test's settings, read afresh.
    void makeVpn()
    {
        // Assigning here destroys the previous controller, so a page built on the old pointer must
        // be gone by then. Call this again after changing settings to test a start from stored
        // values, then apply the routing config anew.
        vpn = std::make_unique<VpnModel>();
        vpn->setHelperModeForTests(true);
        VpnModel::Timing fast;
        // Polling every 2 ms keeps the waits on mode changes short.
        fast.statusPollInterval = std::chrono::milliseconds(2);
        vpn->setTiming(fast);
        VpnModel::Backends backends;
        // A missing key gives nullopt rather than an invalid QVariant, so the controller can tell
        // "not stored" from a stored value. The lambda reads the map at call time, so later writes
        // are seen.
        backends.readSetting = [this](const QString &key) -> std::optional<QVariant> {
            if (settings.contains(key))
                return settings.value(key);
            return std::nullopt;
        };
        backends.writeSetting = [this](const QString &key, const QVariant &v) { settings.insert(key, v); };
        vpn->setBackends(backends);
    }
    // The controller goes before the tunnel it talks to, and settle lets queued work finish while
    // the channel still has its handler. Then the handler and the process-wide values are cleared,
    // and the base fixture is torn down last.
    void TearDown() override
    {
        // This explicit reset matters: settings is declared after vpn, so plain member destruction
        // would free the map while the controller's backends still refer to it.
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
    // Sets how split routing by domain is offered ("dynamic", "fixed" or "off") with split by app
    // turned off. It acts on the current controller, so pages are built after it.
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
    // The mode is read from the controller, so the test holds whatever the default mode is.
    const QString current = vpn->modeKey();
    waitOrThrow(page.selectModeTask(current));
    EXPECT_TRUE(events->events.isEmpty());
    EXPECT_TRUE(popups.isEmpty());
    EXPECT_EQ(page.modePopupCount(), 0);
}

TEST_F(RoutingModePage, ProxyAfterTunChangesOnlyTheMethod)
{
    // The first choice only brings the page to TUN. Its events are cleared so that the list
    // checked below belongs to the second choice alone.
    useSplitDomain("dynamic");
    RoutingModePageState page(vpn.get());
    waitOrThrow(page.selectModeTask("global_tun"));
    ASSERT_EQ(vpn->modeKey(), "global_tun");
    events->events.clear();
    waitOrThrow(page.selectModeTask("global_proxy"));
    EXPECT_EQ(vpn->modeKey(), "global_proxy");
    // The order counts: the method change is reported before the routing mode change, and the last
    // event carries the new mode key.
    EXPECT_EQ(eventNames(), QStringList({ "proxy_mode_change", "routing_mode_change" }));
    EXPECT_EQ(events->events.last().parameters.value("value").toString(), "global_proxy");
    EXPECT_TRUE(page.tileKeys().contains("global_proxy"));
}

TEST_F(RoutingModePage, FixedAndOffHideTiles)
{
    useSplitDomain("fixed");
    {
        // This page lives in its own block so that it is gone before the config changes to "off"
        // under the same controller.
        RoutingModePageState page(vpn.get());
        EXPECT_EQ(
            page.tileKeys(), QStringList({ "global_tun", "global_proxy", "split_proxy_domain_included" }));
        // The row is looked up by key because data() takes an index. With "fixed" the one split
        // tile shows the general split name, not the name of its domain filter.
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
    // Each key differs from the one before it, so no step after the first falls on the selected
    // tile. Four choices open three popups, and the stored count stops at 3 as well.
    const QStringList keys { "global_tun", "global_proxy", "global_tun", "global_proxy" };
    for (const QString &key : keys)
        waitOrThrow(page.selectModeTask(key));
    EXPECT_EQ(popups.size(), 3);
    EXPECT_EQ(prefs->getInt("routeModePopupCount").value_or(-1), 3);

    // The user's way to stop it: the dialog's box, under the warning header
    // and the yellow title.
    ASSERT_FALSE(shownPopups.isEmpty());
    // The look of the first popup stands for the rest. The box must start unticked, or confirming
    // the dialog would silence it without the user asking.
    const PopupLook &look = shownPopups.first();
    EXPECT_EQ(popups.first(), LocaleModel::instance().translate("routing_mode_title"));
    EXPECT_EQ(look.headerView, "WarningDialogIcon");
    EXPECT_EQ(look.titleColor, 0xFFFBC02D);
    EXPECT_EQ(look.dismissLabel, LocaleModel::instance().translate("confirm"));
    EXPECT_TRUE(look.hasCheckbox);
    EXPECT_EQ(look.checkboxLabel, LocaleModel::instance().translate("not_show_again"));
    EXPECT_EQ(look.checkboxValue, QVariant(false));

    // With the count put back to 1, two more popups would fit under the limit of 3. The ticked box
    // stores 3 at once, so the first change opens a popup and the second opens none.
    ASSERT_TRUE(waitOrThrow(prefs->setInt("routeModePopupCount", 1)));
    popups.clear();
    tickNotShowAgain = true;
    // The loop above left the controller in global_proxy, so choosing global_tun first is a real
    // change and can open a popup.
    RoutingModePageState again(vpn.get());
    waitOrThrow(again.selectModeTask("global_tun"));
    waitOrThrow(again.selectModeTask("global_proxy"));
    EXPECT_EQ(popups.size(), 1);
    EXPECT_EQ(prefs->getInt("routeModePopupCount").value_or(-1), 3);
}

// Split routing configurable, a domain filter stored from before and the
// global switch on: the rules header names the tunnel's split mode in words.
TEST_F(RoutingModePage, TheRulesHeaderNamesEveryModeItCanShow)
{
    const struct
    {
        const char *filter;
        const char *language;
        const char *name;
    } rows[] = {
        { "domain_included", "en", "Only listed sites" },
        { "domain_excluded", "en", "All but listed sites" },
        { "domain_included", "zh_hans", "仅列出的网站" },
        { "domain_excluded", "zh_hans", "除列出的网站外" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.filter) + " " + row.language);
        LocaleModel::instance().setLanguage(QString::fromLatin1(row.language));
        // The whole map is replaced, so nothing written in the previous row remains. With these
        // two switches the filter decides the rest of the key: "domain_included" gives
        // "split_tun_domain_included".
        settings = { { "globalMode", true }, { "proxyPreferred", false },
            { "splitModeFilter", QString::fromLatin1(row.filter) } };
        // A new controller is needed for the row's settings to be read as stored ones, and the
        // config is applied afterwards because it goes to the controller that exists at that
        // moment.
        makeVpn();
        useSplitDomain("dynamic");
        RoutingModePageState page(vpn.get());
        // The mode is asserted before the header, so a wrong name below points at the naming and
        // not at how the settings were read.
        ASSERT_EQ(vpn->modeKey(), QStringLiteral("split_tun_") + QString::fromLatin1(row.filter));
        ASSERT_TRUE(page.splitRulesShown());
        EXPECT_EQ(page.splitRules()->modeName(), QString::fromUtf8(row.name));
    }
    // The language belongs to the process-wide locale model, so it is put back for the tests that
    // follow.
    LocaleModel::instance().setLanguage(QStringLiteral("en"));
}

TEST_F(RoutingModePage, LoadsWithoutWarnings)
{
    useSplitDomain("dynamic");
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            // App id and language are set before the theme is reset and the page is loaded, so the
            // page is built with the values of this round.
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            auto *state = new RoutingModePageState(vpn.get());
            QQuickItem *page = loadPage("RoutingModePage", state);
            ASSERT_TRUE(page);
            // The page has to exist before it can own the state. From here the state lives as long
            // as the page that reads it, and nothing else deletes it.
            state->setParent(page);
            QmlHarness::settle(30);
            EXPECT_TRUE(findItem(page, "routingModeTile_global_tun"));
        }
    }
}

// The mode the editor tests work in. It is also the key under which routeRulesByMode holds that
// mode's rules.
const QString kMode = QStringLiteral("split_proxy_domain_included");

// The editor of one domain mode over the process-wide rules, with its saves counted.
class SplitRuleEditorTest : public RoutingModePage
{
public:
    FakeService fake;
    FakeHost *host = nullptr;

protected:
    // The base fixture runs first because it resets the rules and builds the controller. The host
    // has to be active before an editor opens, since adding a rule starts a logo fetch.
    void SetUp() override
    {
        RoutingModePage::SetUp();
        // The logos come from the fake service's web-logo answers.
        host = fake.addHost();
        activeHosts() = { host->httpBase() };
        setCurrentHost(host->httpBase());
        // A short display time lets errors run out within a test. It is a static value shared by
        // all editors, so TearDown puts 3000 ms back.
        SplitRuleEditorState::errorDuration = std::chrono::milliseconds(60);
        setRouteRulesByMode(defaultSplitRouteRules());
    }
    // The editor goes first because its save callback captures this fixture. The API host state is
    // reset only after the wait, and the base TearDown comes last because it destroys the
    // controller.
    void TearDown() override
    {
        editor.reset();
        // Logo fetches still running end before the host goes.
        settle(50);
        resetApiHostStateForTests();
        WebLogos::setFetchTimeoutForTests(std::nullopt);
        SplitRuleEditorState::errorDuration = std::chrono::milliseconds(3000);
        RoutingModePage::TearDown();
    }
    // Replaces any editor opened before, so the returned reference is valid until the next open()
    // or editor.reset(). The saves counter is not reset here, which is why tests compare it with a
    // value taken earlier.
    SplitRuleEditorState &open()
    {
        editor = std::make_unique<SplitRuleEditorState>(kMode, [this] { ++saves; });
        return *editor;
    }
    // Reads the process-wide rules, not the editor's own list, so it shows what was really stored.
    // Names are compared with their case. A missing rule gives an empty object, so a check that a
    // key is absent also passes when the rule itself is absent.
    QJsonObject ruleNamed(const QString &mode, const QString &name) const
    {
        for (const QJsonValue &v : routeRulesByMode().value(mode).toArray())
            if (v.toObject().value("name").toString() == name)
                return v.toObject();
        return {};
    }
    std::unique_ptr<SplitRuleEditorState> editor;
    int saves = 0;
};

TEST_F(SplitRuleEditorTest, AddingReadsLinksAndNetworksAndRefusesEmptyOrRepeatedNames)
{
    const struct
    {
        const char *input;
        const char *added; // nullptr: refused
        const char *errorKey;
        const char *subtitleKey; // nullptr: the match type
    } cases[] = {
        { "https://www.example.com/some/path?q=1", "www.example.com", "", nullptr },
        { "  plain.example.org ", "plain.example.org", "", nullptr },
        { "10.1.0.0/16", "10.1.0.0/16", "", "cidr_rule_label" },
        { "192.168.3.4", "192.168.3.4", "", "cidr_rule_label" },
        { "   ", nullptr, "required_field_empty", nullptr },
        { "", nullptr, "required_field_empty", nullptr },
        { "PLAIN.example.org", nullptr, "duplicate_entry_msg", nullptr },
        { "http://Plain.Example.org/x", nullptr, "duplicate_entry_msg", nullptr },
    };
    SplitRuleEditorState &state = open();
    // Set once before the loop: the chosen match type stays in force after each add, as the check
    // on every added rule shows.
    state.setMatchType("endswith");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        // Both values are taken before the add, so each row is judged by its own change and not by
        // what earlier rows left.
        const QStringList before = state.ruleNames();
        const int savesBefore = saves;
        state.setText(QString::fromUtf8(c.input));
        state.addRule();
        if (c.added) {
            EXPECT_FALSE(state.errorShown());
            EXPECT_EQ(state.ruleNames().value(0), c.added) << "added at the top";
            EXPECT_EQ(state.ruleNames().mid(1), before);
            EXPECT_EQ(state.text(), "") << "the field clears";
            EXPECT_EQ(saves, savesBefore + 1);
            const QJsonObject rule = ruleNamed(kMode, c.added);
            EXPECT_EQ(rule.value("aliasURL").toArray(), QJsonArray { QString::fromUtf8(c.added) });
            EXPECT_EQ(rule.value("matchType"), "endswith");
            const QString subtitle = state.rules().value(0).toMap().value("subtitle").toString();
            if (c.subtitleKey)
                EXPECT_EQ(subtitle, LocaleModel::instance().translate(c.subtitleKey));
            else
                EXPECT_EQ(subtitle,
                    LocaleModel::instance().translate("regex_operator") + ": "
                        + LocaleModel::instance().translate("regex_operator_endswith"));
        } else {
            EXPECT_TRUE(state.errorShown());
            EXPECT_EQ(state.errorKey(), c.errorKey);
            EXPECT_EQ(state.errorText(), LocaleModel::instance().translate(c.errorKey));
            EXPECT_EQ(state.ruleNames(), before) << "nothing lost";
            EXPECT_EQ(state.text(), QString::fromUtf8(c.input)) << "the input stays for mending";
            EXPECT_EQ(saves, savesBefore);
        }
    }
}

TEST_F(SplitRuleEditorTest, TheSameErrorKeepsItsTimerAndAnotherRestartsIt)
{
    SplitRuleEditorState &state = open();
    // The value is changed after the editor was opened and still takes effect, so it is read when
    // an error is shown.
    SplitRuleEditorState::errorDuration = std::chrono::milliseconds(150);
    state.showError("required_field_empty");
    QElapsedTimer clock;
    clock.start();
    settle(90);
    // The repeat comes about 90 ms into a 150 ms display. An untouched timer ends near 150 ms,
    // while a restarted one would end no sooner than 240 ms, so the bound of 230 ms tells the two
    // apart.
    state.showError("required_field_empty");
    ASSERT_TRUE(waitUntil([&] { return !state.errorShown(); }, 1000));
    EXPECT_LT(clock.elapsed(), 230) << "a repeat must not restart the timer";
    EXPECT_EQ(state.errorKey(), "");

    state.showError("required_field_empty");
    settle(90);
    // The clock starts again with the second message. Had the old timer gone on, only about 60 ms
    // would be left; a restarted one gives the full 150 ms, checked with 10 ms of slack.
    clock.restart();
    state.showError("duplicate_entry_msg");
    EXPECT_EQ(state.errorKey(), "duplicate_entry_msg");
    ASSERT_TRUE(waitUntil([&] { return !state.errorShown(); }, 1000));
    EXPECT_GE(clock.elapsed(), 140) << "a different message restarts it";

    state.showError("required_field_empty");
    editor.reset(); // closing cancels the pending timer
    // Waits past the 150 ms display time, so a timer that outlived the editor would fire here,
    // inside the test.
    settle(200);
}

TEST_F(SplitRuleEditorTest, PopularSitesHideByExactNameAndComeBackOnDelete)
{
    setPopularSites({ QJsonObject { { "name", "Tube" }, { "aliasURL", QJsonArray { "tube.test" } } },
        QJsonObject { { "name", "Chat" }, { "aliasURL", QJsonArray { "chat.test" } } } });
    SplitRuleEditorState &state = open();
    // Indexes follow the order given to setPopularSites: 0 is "Tube" and 1 is "Chat".
    auto hidden = [&](int i) { return state.sites().value(i).toMap().value("hidden").toBool(); };
    // A popular site brings its own alias, so the stored address is "tube.test" and not the name
    // shown in the list.
    state.addPopularSite("Tube");
    EXPECT_EQ(state.ruleNames().value(0), "Tube");
    EXPECT_EQ(ruleNamed(kMode, "Tube").value("aliasURL").toArray(), QJsonArray { "tube.test" });
    EXPECT_TRUE(hidden(0));
    EXPECT_EQ(saves, 1);
    state.removeRule(0);
    EXPECT_FALSE(hidden(0));
    EXPECT_EQ(saves, 2);

    // The typed "chat" and the site "Chat" differ only in case. Hiding compares names exactly, but
    // the check for repeats ignores case, so the site stays visible while adding it is refused.
    state.setText("chat");
    state.addRule();
    const QStringList names = state.ruleNames();
    EXPECT_FALSE(hidden(1)) << "names differing in case keep the site shown";
    state.addPopularSite("Chat");
    EXPECT_EQ(state.ruleNames(), names) << "and its add does nothing";
    state.addPopularSite("Nobody");
    // Rows outside the list, past its end or negative, are ignored and leave the rules as they
    // are.
    state.removeRule(99);
    state.removeRule(-1);
    EXPECT_EQ(state.ruleNames(), names);
}

TEST_F(SplitRuleEditorTest, DeletingTheDefaultInOneModeKeepsItInTheOthers)
{
    // This copy keeps the old rules: Qt's JSON objects share data until one is written, so the
    // later removal doesn't reach it.
    const QJsonObject before = routeRulesByMode();
    SplitRuleEditorState &state = open();
    const int row = int(state.ruleNames().indexOf("default"));
    // indexOf gives -1 when nothing is found, and removing row -1 does nothing, so the row is
    // asserted before it is used.
    ASSERT_GE(row, 0);
    EXPECT_EQ(state.rules().value(row).toMap().value("title"),
        LocaleModel::instance().translate("split_routing_rules_label"));
    EXPECT_EQ(state.rules().value(row).toMap().value("subtitle"), "");
    state.removeRule(row);
    EXPECT_FALSE(state.ruleNames().contains("default"));
    int others = 0;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key() == kMode)
            continue;
        EXPECT_EQ(routeRulesByMode().value(it.key()), it.value()) << it.key().toStdString();
        ++others;
    }
    // Without this count the loop would also pass if there were no other modes to compare.
    EXPECT_GT(others, 0);
}

// Each fetched logo reaches the rule it was asked for, whatever arrives
// first: the server answers "none-two.test" at once with no logo and
// "slow-one.test" later with one.
TEST_F(SplitRuleEditorTest, TwoAddsWithSlowLogosKeepEachLogoWithItsRule)
{
    // Long enough for the slow answer (3.5 s).
    WebLogos::setFetchTimeoutForTests(std::chrono::milliseconds(6000));
    SplitRuleEditorState &state = open();
    state.setText("slow-one.test");
    state.addRule();
    state.setText("none-two.test");
    state.addRule();
    // New rules go to the top, so row 0 is "none-two.test" and row 1 is "slow-one.test". Both must
    // be loading at once, or the answers could not arrive out of order.
    EXPECT_TRUE(state.rules().value(0).toMap().value("loading").toBool());
    EXPECT_TRUE(state.rules().value(1).toMap().value("loading").toBool());
    const int savesBefore = saves;
    // The 3000 ms limit is shorter than the slow answer's 3.5 s, so success here means the second
    // request ended on its own and did not wait for the first.
    ASSERT_TRUE(waitUntil([&] { return !state.rules().value(0).toMap().value("loading").toBool(); }, 3000))
        << "none-two.test (the newest, first in the list) ends first";
    EXPECT_FALSE(ruleNamed(kMode, "none-two.test").contains("logo"));
    EXPECT_FALSE(ruleNamed(kMode, "slow-one.test").contains("logo"));
    EXPECT_TRUE(state.rules().value(1).toMap().value("loading").toBool()) << "slow-one.test still loads";
    EXPECT_EQ(saves, savesBefore) << "no logo came, nothing saved";
    // The limit of 8000 ms is longer than the fetch timeout of 6000 ms, so even a fetch that times
    // out would end loading in time, and the logo check below would then report it.
    ASSERT_TRUE(waitUntil([&] { return !state.rules().value(1).toMap().value("loading").toBool(); }, 8000));
    EXPECT_FALSE(ruleNamed(kMode, "slow-one.test").value("logo").toString().isEmpty());
    EXPECT_FALSE(ruleNamed(kMode, "none-two.test").contains("logo"));
    EXPECT_EQ(saves, savesBefore + 1) << "only a logo that came saves";
}

TEST_F(SplitRuleEditorTest, ABurstOfSavesWhileConnectedGivesOneNotice)
{
    useSplitDomain("dynamic");
    SplitRulesPageState section(vpn.get());
    // The section has no use for an editor until it knows the mode, so the key is set before the
    // editor is asked for.
    section.setModeKey(kMode);
    ASSERT_TRUE(section.editor());
    int notices = 0;
    QObject::connect(&section, &SplitRulesPageState::noticeRequested, [&] { ++notices; });
    section.editor()->setText("down.test");
    section.editor()->addRule();
    EXPECT_EQ(notices, 0) << "no notice while the tunnel is down";
    // The rules reach the preferences a little after the add, so the event loop has to run before
    // they are read.
    settle(20);
    EXPECT_TRUE(prefs->getString("splitRouteRules").value_or("").contains("down.test"));

    // Three adds and one removal make four saves while connected, yet the notice is requested
    // once. It can be requested again only after noticeClosed().
    vpn->setConnected(true);
    for (const char *name : { "a.test", "b.test", "c.test" }) {
        section.editor()->setText(name);
        section.editor()->addRule();
    }
    section.editor()->removeRule(0);
    EXPECT_EQ(notices, 1);
    section.noticeClosed();
    section.editor()->removeRule(0);
    EXPECT_EQ(notices, 2) << "a new notice once the bar has closed";
    vpn->setConnected(false);
}

TEST_F(SplitRuleEditorTest, SavedRulesReachTheTunnel)
{
    useSplitDomain("dynamic");
    RoutingModePageState page(vpn.get());
    // The controller itself must be in this mode, both for the page to show the rules section and
    // for the push below to send these rules.
    waitOrThrow(page.selectModeTask(kMode));
    ASSERT_EQ(vpn->modeKey(), kMode);
    ASSERT_TRUE(page.splitRulesShown());
    SplitRuleEditorState *state = page.splitRules()->editor();
    ASSERT_TRUE(state);
    state->setText("https://reach.example.test/x");
    state->addRule();
    // Pushes the rules and waits for the result, so the tunnel can be checked straight away.
    waitOrThrow(vpn->pushSplitRules());
    // The tunnel gets each name as a pattern with its dots escaped, so "reach.example.test"
    // arrives as "reach\.example\.test", while the preferences keep the plain name.
    EXPECT_TRUE(tunnel->rules().contains("reach\\.example\\.test")) << tunnel->rules().toStdString();
    settle(20);
    EXPECT_TRUE(prefs->getString("splitRouteRules").value_or("").contains("reach.example.test"));
}

TEST_F(SplitRuleEditorTest, TheSectionLoadsWithoutWarnings)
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
            // The mode is chosen before loading so that the editor is part of the page from the
            // start. The controller is shared by all rounds, so from the second round on this
            // picks the selected tile.
            waitOrThrow(state->selectModeTask(kMode));
            QQuickItem *page = loadPage("RoutingModePage", state);
            ASSERT_TRUE(page);
            state->setParent(page);
            QmlHarness::settle(30);
            ASSERT_TRUE(findItem(page, "splitRuleEditor"));
            EXPECT_TRUE(findItem(page, "ruleField"));
            // The field is empty, so this add is refused and raises the error. The wait of 10 ms
            // stays well below the 60 ms display time, so the text is still visible when checked.
            state->splitRules()->editor()->addRule();
            QmlHarness::settle(10);
            QQuickItem *error = findItem(page, "ruleError");
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->isVisible());
            // Switches the mode list over and lets the page run once more, so that this state of
            // the page is laid out too.
            state->toggleModeList();
            QmlHarness::settle(10);
        }
    }
}

} // namespace
