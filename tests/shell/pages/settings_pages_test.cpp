// The settings page and the language and country pages it leads to.
#include "api/config_consts.h"
#include "connection/country_names.h"
#include "connection/node_groups.h"
#include "connection/routing_modes.h"
#include "connection/vpn_model.h"
#include "platform/method_channel.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/pages/country_page_state.h"
#include "shell/pages/languages_page_state.h"
#include "shell/pages/settings_page_state.h"
#include "tests/connection/pages/connection_pages_fixture.h"
#include "tests/support/task_wait.h"

#include <QSignalSpy>

namespace {

// Gives the tests a VPN model whose settings live in a map, and a known country to start from. The
// routing modes, config values and country values are shared by the process, so they are reset
// around each test.
class SettingsPages : public ConnectionPagesFixture
{
protected:
    void SetUp() override
    {
        ConnectionPagesFixture::SetUp();
        resetRoutingModesForTests();
        ConfigConsts::resetForTests();
        vpn = std::make_unique<VpnModel>();
        vpn->setHelperModeForTests(true);
        VpnModel::Backends backends;
        // A key that was not written gives nullopt, so the model can tell a missing setting from a
        // stored one.
        backends.readSetting = [this](const QString &key) -> std::optional<QVariant> {
            if (settings.contains(key))
                return settings.value(key);
            return std::nullopt;
        };
        backends.writeSetting = [this](const QString &key, const QVariant &v) { settings.insert(key, v); };
        vpn->setBackends(backends);
        // Starts with jp chosen by hand and no country detected. Loading the values does not write
        // the preference, which is why tests can take an empty stored code as proof that nothing
        // was saved.
        NodeModel::loadCountryValues(CountryValues { QStringLiteral("jp"), false, QString() }.settingText());
    }
    void TearDown() override
    {
        NodeModel::loadCountryValues(std::nullopt);
        // The model's backends use the settings map of this fixture, and the map is declared after
        // the model. Dropping the model here makes sure it never outlives the map.
        vpn.reset();
        // An empty handler clears the channel, so that no call reaches a handler belonging to this
        // test.
        MethodChannel(QString::fromLatin1(VpnModel::kChannelName)).setMethodCallHandler({});
        resetRoutingModesForTests();
        ConfigConsts::resetForTests();
        ConnectionPagesFixture::TearDown();
    }
    // The parameters sent along with all events. The tests look for "country_manual" in them to
    // see whether a choice of country was reported.
    QVariantMap analyticsDefaults() const { return events->defaults; }

    std::unique_ptr<VpnModel> vpn;
    QVariantMap settings;
    // The setting the country values were last written to; none while unwritten.
    std::optional<QString> storedCountryCode() const
    {
        return prefs->getString(QStringLiteral("countryCode"));
    }
};

TEST_F(SettingsPages, TheCountryRowHidesByTheListInAnyCase)
{
    struct Case
    {
        const char *list;
        const char *chosen;
        bool hidden;
    };
    // The list is split at "|" and compared without regard to case, and an entry ALL hides the row
    // for any country. "jp us" holds no separator, so it is a single entry that does not equal jp.
    const Case cases[] = {
        { "", "jp", false },
        { "ALL", "jp", true },
        { "all", "jp", true },
        { "us|ALL", "de", true },
        { "jp|us", "jp", true },
        { "JP|us", "jp", true },
        { "jp|us", "US", true },
        { "jp|us", "de", false },
        { "jp us", "jp", false },
        // An empty entry never matches, not even an unknown country.
        { "", "", false },
        { "us||gb", "", false },
        { "us|", "", false },
        { "ALL", "", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            settingsCountryRowHidden(QString::fromLatin1(c.list), QString::fromLatin1(c.chosen)), c.hidden)
            << c.list << " / " << c.chosen;

    SettingsPageState page(nullptr, vpn.get());
    EXPECT_TRUE(page.countryShown());
    // The same page object must change its answer, so the list is read when asked and not kept
    // from the constructor. The chosen jp matches the entry JP.
    ConfigConsts::set(QStringLiteral("country_setting_hidden"), QStringLiteral("us|JP"));
    EXPECT_FALSE(page.countryShown());
}

TEST_F(SettingsPages, TheModeNameComesFromTheTableOrTheKey)
{
    setRoutingModesConfig({ { "split_app", "false" }, { "split_domain", "fixed" } });
    applyRoutingModesConfig(vpn.get());
    SettingsPageState page(nullptr, vpn.get());
    vpn->setGlobalMode(false);
    vpn->setProxyPreferred(true);
    vpn->setFilter(QStringLiteral("domain_included"));
    // The key is put together from the three settings above. Checking it first makes sure the
    // subtitle below is looked up for the intended mode.
    ASSERT_EQ(vpn->modeKey(), QStringLiteral("split_proxy_domain_included"));
    // Here the name is shorter than the key: the table gives split_proxy_mode for a key that ends
    // in domain_included.
    EXPECT_EQ(page.routingSubtitle(), locale->translate("split_proxy_mode")) << "the entry's own key";

    // The proxy preference is still on from above, so clearing the filter gives global_proxy. Its
    // name is simply the key with "_mode" added.
    vpn->setGlobalMode(true);
    vpn->setFilter(QString());
    ASSERT_EQ(vpn->modeKey(), QStringLiteral("global_proxy"));
    EXPECT_EQ(page.routingSubtitle(), locale->translate("global_proxy_mode")) << "an entry without one";

    // The same ending is added for a key not found in the table, so an unknown mode still has a
    // name key.
    EXPECT_EQ(settingsModeNameKey(vpn->routingModeTable(), QStringLiteral("split_proxy_odd")),
        QStringLiteral("split_proxy_odd_mode"))
        << "a key the table lacks";
}

TEST_F(SettingsPages, TheModeColourFollowsTheModeAndTheBrand)
{
    // The first flag says whether the mode is global, the second selects the brand. Neither flag
    // alone decides the colour: all four results differ.
    EXPECT_EQ(settingsModeColor(true, true), QColor::fromRgba(0xFFF8B500));
    EXPECT_EQ(settingsModeColor(true, false), QColor::fromRgba(0xFFF76525));
    EXPECT_EQ(settingsModeColor(false, true), QColor::fromRgba(0xFFEB363A));
    EXPECT_EQ(settingsModeColor(false, false), QColor::fromRgba(0xFF0EBA6C));
}

TEST_F(SettingsPages, AModeChangedElsewhereShowsAtOnce)
{
    SettingsPageState page(nullptr, vpn.get());
    QSignalSpy redraws(&page, &SettingsPageState::changed);
    vpn->setGlobalMode(!vpn->isGlobalMode());
    // Taken after the mode changed but before the model tells its listeners. As it must still be
    // the same afterwards, the page reads the model directly, and the notification serves only to
    // redraw.
    const QString before = page.routingSubtitle();
    vpn->notifyListeners();
    // More than one redraw is fine; what matters is that the notification causes at least one.
    EXPECT_GE(redraws.count(), 1);
    EXPECT_EQ(page.routingColor(), settingsModeColor(vpn->routeMode() == "global", false));
    EXPECT_EQ(page.routingSubtitle(), before);
}

TEST_F(SettingsPages, TappingTheCurrentLanguageLogsButShowsNoNotice)
{
    LanguagesPageState page;
    QSignalSpy snacks(&page, &LanguagesPageState::snack);
    // English is already the language, so the choice is logged like any other but there is nothing
    // to announce.
    page.selectLanguage(QStringLiteral("en"));
    EXPECT_EQ(eventNames(), QStringList { "lang_code_switch" });
    EXPECT_EQ(events->events.last().parameters.value("type").toString(), QStringLiteral("en"));
    EXPECT_EQ(snacks.count(), 0);

    page.selectLanguage(QStringLiteral("zh_hans"));
    EXPECT_EQ(locale->language(), QStringLiteral("zh_hans"));
    EXPECT_EQ(eventNames(), (QStringList { "lang_code_switch", "lang_code_switch" }));
    ASSERT_EQ(snacks.count(), 1);
    // The expected text is translated after the switch, so the notice has to be in the new
    // language and not in the one just left.
    EXPECT_EQ(snacks.first().first().toString(),
        locale->translate("language_set", std::nullopt, { { "lang", locale->translate("zh_hans") } }));
    // A language's name does not follow the current language: the first row still reads as English
    // names itself, although zh_hans is now set.
    EXPECT_EQ(page.data(page.index(0), LanguagesPageState::NameRole).toString(),
        locale->translate("en", QStringLiteral("en"), {}, QStringLiteral("en")));
}

TEST_F(SettingsPages, AutomaticWhileConnectedWarnsAndChangesNothing)
{
    CountryPageState page(vpn.get());
    QStringList warnings;
    int detections = 0;
    // The three callbacks tell whether the VPN is connected, start a detection and show a warning.
    // The last one stands in for the dialog: it reads the title, deletes the state it was given
    // and returns at once, so the task can finish without anyone closing a dialog.
    page.setConnection({ [] { return true; }, [&] { ++detections; },
        [&](PopupDialogState *warning) -> QCoro::Task<> {
            warnings << warning->property("title").toString();
            delete warning;
            co_return;
        } });
    waitOrThrow(page.setAutomaticTask(true));
    EXPECT_EQ(warnings, QStringList { locale->translate("country_fetch_failed") });
    // A refused switch must leave no trace: not in the flag, the stored code, the analytics or the
    // number of detections.
    EXPECT_FALSE(page.automatic());
    EXPECT_FALSE(storedCountryCode().has_value());
    EXPECT_FALSE(analyticsDefaults().contains("country_manual"));
    EXPECT_EQ(detections, 0);
}

TEST_F(SettingsPages, AutomaticWhileDownTakesTheDetectedCountryOrDetectsIt)
{
    CountryPageState page(vpn.get());
    int detections = 0;
    // Reports the connection as down. No warning callback is given, as this path has nothing to
    // warn about.
    page.setConnection({ [] { return false; }, [&] { ++detections; }, {} });
    waitOrThrow(page.setAutomaticTask(true));
    EXPECT_TRUE(page.automatic());
    EXPECT_EQ(detections, 1) << "nothing detected yet";
    // Until a detection answers, the old country stays in use, and it is stored with the ending
    // "_auto" to mark the mode.
    EXPECT_EQ(NodeModel::chosenCountry(), QStringLiteral("jp"));
    EXPECT_EQ(storedCountryCode(), QStringLiteral("jp_auto"));
    EXPECT_TRUE(analyticsDefaults().contains("country_manual"));
    // The key is present but its value is empty, so automatic mode clears the reported country
    // instead of leaving the key out.
    EXPECT_FALSE(analyticsDefaults().value("country_manual").isValid());
    // The detection's answer then sets the chosen country, automatic as it is.
    NodeModel::setDetectedCountry(QStringLiteral("DE"));
    EXPECT_EQ(NodeModel::chosenCountry(), QStringLiteral("DE"));

    // Back to jp chosen by hand, but now with US already detected. Switching to automatic takes US
    // at once, so the count of detections stays at 1.
    NodeModel::loadCountryValues(
        CountryValues { QStringLiteral("jp"), false, QStringLiteral("US") }.settingText());
    waitOrThrow(page.setAutomaticTask(true));
    EXPECT_EQ(NodeModel::chosenCountry(), QStringLiteral("US"));
    EXPECT_EQ(detections, 1);
}

TEST_F(SettingsPages, AutomaticOffKeepsTheCountryAndOpensThePicker)
{
    // Starts in automatic mode with US both chosen and detected.
    NodeModel::loadCountryValues(
        CountryValues { QStringLiteral("US"), true, QStringLiteral("US") }.settingText());
    CountryPageState page(vpn.get());
    page.openPicker();
    EXPECT_FALSE(page.pickerOpen()) << "automatic: the row ignores taps";
    // Turning automatic off keeps US as the country and makes the row answer taps; the test opens
    // the picker with a call of its own.
    waitOrThrow(page.setAutomaticTask(false));
    EXPECT_FALSE(page.automatic());
    EXPECT_EQ(NodeModel::chosenCountry(), QStringLiteral("US"));
    page.openPicker();
    EXPECT_TRUE(page.pickerOpen());
    // Part of a name is enough and case does not matter: "japa" leaves only JP.
    page.countries()->setFilter(QStringLiteral("japa"));
    EXPECT_EQ(page.countries()->codes(), QStringList { "JP" });
    page.countries()->setFilter(QStringLiteral("de"));
    EXPECT_TRUE(page.countries()->codes().contains("DE")) << "the code matches too";
    // A pick closes the picker, becomes the chosen country and is reported as a manual choice, all
    // in one call.
    page.pickCountry(QStringLiteral("JP"));
    EXPECT_FALSE(page.pickerOpen());
    EXPECT_EQ(NodeModel::chosenCountry(), QStringLiteral("JP"));
    EXPECT_EQ(analyticsDefaults().value("country_manual").toString(), QStringLiteral("JP"));
}

TEST_F(SettingsPages, PickingTheChosenCountryChangesNothing)
{
    CountryPageState page(vpn.get());
    // This is the country the fixture starts with. Picking it again must not be saved or reported
    // as if the user had made a new choice.
    page.pickCountry(QStringLiteral("jp"));
    EXPECT_FALSE(storedCountryCode().has_value());
    EXPECT_FALSE(analyticsDefaults().contains("country_manual"));
}

TEST_F(SettingsPages, ThePagesLoadInEveryBrandAndLanguage)
{
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            // Brand and language are set before the pages are built, and the theme is reset after
            // the brand has changed.
            AppValues::setAppId(brand);
            AppValues::setCurrentLanguage(lang);
            locale->setLanguage(lang);
            resetBrandTheme();
            SCOPED_TRACE((brand + '/' + lang).toStdString());
            // The page is only loaded here and never navigates, so it gets no router.
            auto *settingsState = new SettingsPageState(nullptr, vpn.get());
            QQuickItem *settingsView = loadPage(QStringLiteral("SettingsPage"), settingsState);
            ASSERT_NE(settingsView, nullptr);
            // The state is created without a parent and handed to the view once that has loaded,
            // so it lasts as long as the view that uses it. The other two pages do the same.
            settingsState->setParent(settingsView);
            EXPECT_NE(findItem(settingsView, QStringLiteral("setting_devices")), nullptr);
            auto *languagesState = new LanguagesPageState;
            QQuickItem *languagesView = loadPage(QStringLiteral("LanguagesPage"), languagesState);
            ASSERT_NE(languagesView, nullptr);
            languagesState->setParent(languagesView);
            EXPECT_NE(findItem(languagesView, QStringLiteral("language_zh_hans")), nullptr);
            auto *countryState = new CountryPageState(vpn.get());
            QQuickItem *countryView = loadPage(QStringLiteral("CountryPage"), countryState);
            ASSERT_NE(countryView, nullptr);
            countryState->setParent(countryView);
            countryState->openPicker();
            // Gives the view time to build the open list before the filter changes it, so both the
            // full and the shortened list are really drawn.
            m_harness.settle(50);
            countryState->countries()->setFilter(QStringLiteral("ja"));
            m_harness.settle(50);
            countryState->closePicker();
        }
    }
}

} // namespace
