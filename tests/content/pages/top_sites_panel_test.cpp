/*
 * Tests the top sites panel, both as a page and as a popup that counts down and closes itself. The
 * fixture gives each test its own preference store, language model and in-memory analytics sink,
 * and shortens the tick so a full countdown takes a fraction of a second. Most tests work on the
 * panel state alone and read back its signals, stored settings and logged events, while others
 * load the QML view around it. The teardown fails a test that left a QML warning, then restores
 * the shared timing, sites and language model.
 */
#include "api/api_host_state.h"
#include "api/remote_config.h"
#include "app/root_view_models.h"
#include "content/pages/top_sites_panel_state.h"
#include "content/top_sites.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/analytics_memory_sink.h"
#include "platform/service_registry.h"
#include "shell/theme/brand_theme.h"
#include "tests/content/content_fixture.h"
#include "tests/content/content_root_view.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"
#include "tests/support/task_wait.h"

#include <QQuickItem>
#include <QTemporaryDir>

class TopSitesPanel : public ContentFixture
{
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // A language model of the test's own, so none keeps a service that dies with it.
        oldLocale = &LocaleModel::instance();
        locale = new LocaleModel(nullptr, nullptr, QStringLiteral("en_US"));
        LocaleModel::setInstance(locale);
        TopSites::instance().resetForTests();
        // Each test registers its own store and analytics service, which replace those of the test
        // before.
        ServiceRegistry::instance().setAllowReassignment(true);
        // The app's source of the root view's models: none mounted here.
        registerRootViewModels();
        prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json"))).release();
        ServiceRegistry::instance().registerInstance<PrefsStore>(prefs);
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // The pointer is taken before the sink moves into the service, so the test can still read
        // the recorded events.
        events = sink.get();
        ServiceRegistry::instance().registerInstance<AnalyticsService>(new AnalyticsService(std::move(sink)));
        TopSitesPanelState::Timing fast;
        // At 5 ms a tick, the 31 ticks of a whole countdown take about 155 ms. The waits in the
        // tests are chosen with that in mind.
        fast.tick = std::chrono::milliseconds(5);
        TopSitesPanelState::timing() = fast;
    }
    void TearDown() override
    {
        // The event loop runs once more before the check, so warnings from work still queued are
        // counted.
        QmlHarness::settle(10);
        EXPECT_TRUE(guard.warnings().isEmpty()) << "QML warnings:\n" << guard.report().toStdString();
        TopSitesPanelState::timing() = TopSitesPanelState::Timing {};
        TopSites::instance().resetForTests();
        // This must come before the language model is swapped back, because setLanguage acts on
        // whichever model is current, and that is still the test's own.
        if (switchedLanguage) {
            AppValues::setAppId(QStringLiteral("korvinet"));
            AppValues::setCurrentLanguage(QStringLiteral("en"));
            LocaleModel::instance().setLanguage(QStringLiteral("en"));
            resetBrandTheme();
        }
        // The old model is made current before the test's own is deleted, so instance() never
        // returns a deleted object.
        LocaleModel::setInstance(oldLocale);
        delete locale;
        ContentFixture::TearDown();
    }
    // Gives the values of the matching events in the order they were logged, so a test can check
    // the sequence as well as the content.
    QVariantList eventsNamed(const QString &name) const
    {
        QVariantList out;
        for (const auto &event : events->events)
            if (event.name == name)
                out << event.parameters.value(QStringLiteral("value"));
        return out;
    }

    // Declared before the harness, so it is built first and destroyed last, and is there for the
    // harness's whole life.
    QmlWarningGuard guard;
    QmlHarness harness;
    QTemporaryDir dir;
    PrefsStore *prefs = nullptr;
    AnalyticsMemorySink *events = nullptr;
    bool switchedLanguage = false;
    LocaleModel *oldLocale = nullptr;
    LocaleModel *locale = nullptr;
};

TEST_F(TopSitesPanel, ThePopupCountsDownFromThirtyAndClosesOnTheThirtyFirstTick)
{
    TopSitesPanelState panel(true);
    QList<int> shown;
    int closes = 0;
    // The signal can fire without a new number, so a value is kept only if it differs from the
    // last. The closing change is left out because the countdown no longer runs then.
    QObject::connect(&panel, &TopSitesPanelState::changed, [&] {
        if (panel.countdownRunning() && (shown.isEmpty() || shown.last() != panel.countdown()))
            shown << panel.countdown();
    });
    QObject::connect(&panel, &TopSitesPanelState::closeRequested, [&closes] { ++closes; });
    EXPECT_TRUE(panel.countdownRunning());
    EXPECT_EQ(panel.countdown(), 30);
    EXPECT_FALSE(panel.countdownText().isEmpty());
    // The first value is there before any change; no tick runs until the
    // wait below lets the event loop go.
    shown << panel.countdown();
    ASSERT_TRUE(waitUntil([&closes] { return closes > 0; }, 3000));
    // Thirty ticks lead from 30 down to 0, which gives 31 values. Zero is still shown, and the
    // next tick closes the popup.
    QList<int> expected;
    for (int i = 30; i >= 0; --i)
        expected << i;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel.countdownRunning());
    EXPECT_TRUE(panel.countdownText().isEmpty());
}

TEST_F(TopSitesPanel, StayOpenStopsTheCountDownAndLettingGoRestartsItAtThirty)
{
    TopSitesPanelState panel(true);
    int closes = 0;
    QObject::connect(&panel, &TopSitesPanelState::closeRequested, [&closes] { ++closes; });
    // Leaves time for a few ticks, so the later check for 30 proves a restart and not a countdown
    // that never moved.
    settle(30);
    panel.setStayOpen(true);
    EXPECT_FALSE(panel.countdownRunning());
    // Longer than a whole countdown at the fast tick, so a timer that was still running would have
    // closed the popup by now.
    settle(250);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(prefs->getBool(QStringLiteral("sitesStayOpen")), true);
    panel.setStayOpen(false);
    EXPECT_TRUE(panel.countdownRunning());
    EXPECT_EQ(panel.countdown(), 30);
    EXPECT_EQ(prefs->getBool(QStringLiteral("sitesStayOpen")), false);
    EXPECT_EQ(eventsNamed(QStringLiteral("sites_stay_open")), QVariantList({ true, false }));

    // A stored stay-open keeps the next popup open from the start.
    panel.setStayOpen(true);
    TopSitesPanelState next(true);
    EXPECT_TRUE(next.stayOpen());
    EXPECT_FALSE(next.countdownRunning());
    // The page never counts down.
    TopSitesPanelState page(false);
    EXPECT_FALSE(page.countdownRunning());
}

TEST_F(TopSitesPanel, TheShowAgainSwitchStoresTheOppositeAndKeepsThePanelOpen)
{
    TopSitesPanelState panel(false);
    EXPECT_TRUE(panel.showOnConnect());
    int closes = 0;
    QObject::connect(&panel, &TopSitesPanelState::closeRequested, [&closes] { ++closes; });
    // The argument is the position of the switch, whose meaning is the reverse of the setting:
    // switching it on turns showOnConnect off. The stored value and the logged event both carry
    // the setting, not the position.
    panel.setShowOnConnect(true);
    EXPECT_FALSE(panel.showOnConnect());
    EXPECT_EQ(prefs->getBool(QStringLiteral("showSitesOnConnect")), false);
    panel.setShowOnConnect(false);
    EXPECT_EQ(prefs->getBool(QStringLiteral("showSitesOnConnect")), true);
    EXPECT_EQ(eventsNamed(QStringLiteral("show_sites_on_connect")), QVariantList({ false, true }));
    EXPECT_EQ(closes, 0);
    // The page and the popup word this label differently.
    EXPECT_NE(panel.showAgainLabel(), TopSitesPanelState(true).showAgainLabel());
}

TEST_F(TopSitesPanel, FeaturedTilesFollowTheWidth)
{
    EXPECT_EQ(TopSitesPanelState::tilesPerRow(300), 5);
    EXPECT_EQ(TopSitesPanelState::tilesPerRow(500), 9);
    // Five is the lower limit, so a width of 100 does not go below it.
    EXPECT_EQ(TopSitesPanelState::tilesPerRow(100), 5);
    // Five tiles have four gaps of 8 between them: 300 less 32 leaves 268, or 53.6 for each tile.
    EXPECT_DOUBLE_EQ(TopSitesPanelState::tileWidth(300), (300.0 - 8 * 4) / 5);
}

TEST_F(TopSitesPanel, WithoutPromotedSitesTheAreaStaysEmptyUntilACategoryIsPicked)
{
    FakeWebContents::setItems(QStringLiteral("top-sites"), QStringLiteral("en"),
        QJsonArray { QJsonObject { { "title", "Mail" }, { "field_category", "tools" },
            { "field_links", "http://127.0.0.1:9451/mail" } } });
    TopSitesPanelState panel(false);
    ASSERT_TRUE(waitUntil([&panel] { return !panel.loading(); }, 3000));
    // The selection starts on "featured", which has no sites here. The list is then empty, but
    // empty() stays false because there is a category to pick, so the empty text is not shown.
    EXPECT_EQ(panel.selected(), QStringLiteral("featured"));
    EXPECT_EQ(panel.categories().size(), 1);
    EXPECT_TRUE(panel.sites().isEmpty());
    EXPECT_FALSE(panel.empty());
    panel.selectCategory(QStringLiteral("tools"));
    ASSERT_EQ(panel.sites().size(), 1);
    EXPECT_EQ(
        panel.sites().first().toMap().value("link").toString(), QStringLiteral("http://127.0.0.1:9451/mail"));
}

TEST_F(TopSitesPanel, NoCategoriesShowTheEmptyText)
{
    FakeWebContents::setItems(QStringLiteral("top-sites"), QStringLiteral("en"), QJsonArray {});
    TopSitesPanelState panel(false);
    ASSERT_TRUE(waitUntil([&panel] { return !panel.loading(); }, 3000));
    EXPECT_TRUE(panel.empty());
}

TEST_F(TopSitesPanel, LoadsWithoutWarningsInBothBrandsAndLanguages)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            // Set before the first change, so the teardown restores brand and language even if an
            // assertion ends the test in the first round.
            switchedLanguage = true;
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            for (bool popup : { false, true }) {
                auto *state = new TopSitesPanelState(popup);
                // The popup is the modal route's view around the panel.
                QObject *page = harness.create(
                    popup ? QStringLiteral("TopSitesPopup") : QStringLiteral("TopSitesPanel"),
                    { { popup ? QStringLiteral("dialogState") : QStringLiteral("pageState"),
                          QVariant::fromValue(state) },
                        { QStringLiteral("width"), 420 }, { QStringLiteral("height"), 720 } });
                ASSERT_TRUE(page) << harness.lastErrors().toStdString();
                state->setParent(page);
                ASSERT_TRUE(waitUntil([state] { return !state->loading(); }, 3000));
                QmlHarness::settle(30);
                EXPECT_FALSE(state->categories().isEmpty());
                EXPECT_EQ(state->sites().size(), 2);
            }
        }
    }
}

TEST_F(TopSitesPanel, TheHeaderBannerComesFromItsPlacement)
{
    // Built before any ads are loaded, which shows that the banner depends on them.
    TopSitesPanelState without(false);
    EXPECT_FALSE(without.hasBanner());
    ASSERT_TRUE(waitOrThrow(AdService::loadAds(std::chrono::seconds(5), QStringLiteral("en"))));
    TopSitesPanelState panel(false);
    ASSERT_TRUE(panel.hasBanner());
    EXPECT_EQ(panel.bannerPick().value<AdPick>().placement, QStringLiteral("top_sites_header"));

    auto *shown = new TopSitesPanelState(false);
    QObject *page = harness.create(QStringLiteral("TopSitesPanel"),
        { { QStringLiteral("pageState"), QVariant::fromValue(shown) }, { QStringLiteral("width"), 420 },
            { QStringLiteral("height"), 720 } });
    ASSERT_TRUE(page) << harness.lastErrors().toStdString();
    shown->setParent(page);
    // Gives the banner time to be drawn, so that warnings from it reach the check in the teardown.
    QmlHarness::settle(100);
}

TEST_F(TopSitesPanel, AdsThatLoadAfterThePanelOpenedBringItsBanner)
{
    ContentRootView root;
    // The user, the ad service and the ready mark are all in place before the panel opens. What is
    // missing is the configuration reply, so the panel starts without a banner.
    root.showUser(QStringLiteral("free"));
    AdService::install();
    setAppContextReady(true);
    TopSitesPanelState panel(false);
    ASSERT_FALSE(panel.hasBanner());
    const QJsonObject reply { { "status", "ok" }, { "config", QJsonObject {} } };
    // Applying the reply sets off the loading of the ads. The panel is already open and must pick
    // up its banner by itself, without being built again.
    RemoteConfig::applyRemoteConfig(reply, QStringLiteral("en"), std::chrono::seconds(3));
    EXPECT_TRUE(waitUntil([&] { return panel.hasBanner(); }, 3000));
    EXPECT_EQ(panel.bannerPick().value<AdPick>().placement, QStringLiteral("top_sites_header"));
    RemoteConfig::resetForTests();
}
