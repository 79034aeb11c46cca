// Ad popups and banners on screen: the placements' popups and their
// count-downs, banner times, the click guard, the close rules, language and
// audience changes, and the popup count.
#include "app/app_graph.h"
#include "content/pages/ad_popups.h"
#include "content/pages/ad_view_state.h"

#include "account/user_model.h"
#include "api/config_consts.h"
#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/user.h"
#include "platform/analytics_memory_sink.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"
#include "shell/controls/network_image_cache.h"
#include "shell/theme/brand_theme.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/web_contents_endpoints.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/page_test.h"
#include "tests/support/task_wait.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

using namespace std::chrono_literals;

namespace {

// A second lasts 40 ms in these tests.
constexpr int kSecondMs = 40;

// Builds the app graph around a recording event sink, a recording launcher, a router with one
// route and a popup layer. The ads, the overlay, the config values and the service registry are
// global, so they are reset on the way in as well as on the way out; a test can then count popups,
// events and rotations from zero.
class AdViewTest : public PageTest
{
protected:
    void SetUp() override
    {
        AdService::resetForTests();
        AdOverlay::instance().clearForTests();
        openAdPopupCount() = 0;
        ConfigConsts::resetForTests();
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        // The first value is the length of a counted second, the second the click guard. With a
        // guard of 120 ms, a test that wants its tap to count has to wait a little longer than
        // that first.
        AdViewState::timing() = { std::chrono::milliseconds(kSecondMs), std::chrono::milliseconds(120) };
        adPopupTiming().cachePause = std::chrono::milliseconds(kSecondMs);
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // Taken before the move below, which leaves the unique_ptr empty. The sink then belongs to
        // the analytics service, so this pointer is good only as long as that service lives.
        events = sink.get();
        ServiceRegistry &registry = ServiceRegistry::instance();
        // Has to come before the registrations, so that a service already in the registry can be
        // replaced.
        registry.setAllowReassignment(true);
        registry.registerInstance(new AnalyticsService(std::move(sink)));
        buildAppGraph(AppBoundaries {}, nullptr);
        UrlLauncher::setInstance(&launcher);

        Router::Options options;
        RouterRoute home;
        home.path = QStringLiteral("/");
        home.name = QStringLiteral("home");
        home.builder = [](Router &, const RouteState &) {
            return RoutePage { QStringLiteral("Item"), new QObject };
        };
        options.routes = { home };
        router = std::make_unique<Router>(options);
        // Popups need a mounted root; without this a show ends with no popup and no count.
        router->setMounted(true);
        rootNavigatorKey().bind(router.get(), router->rootNavigator());
        layer = loadLayer();
    }
    // The popups go first, and the short settle lets their views wind down while the router, the
    // launcher and the services they may use still exist. The launcher is a member of the fixture,
    // so the global pointer to it must be cleared before the fixture dies.
    void TearDown() override
    {
        AdOverlay::instance().clearForTests();
        QmlHarness::settle(20);
        rootNavigatorKey().unbind(router.get());
        UrlLauncher::setInstance(nullptr);
        AdViewState::timing() = {};
        adPopupTiming() = {};
        AdService::resetForTests();
        ConfigConsts::resetForTests();
        ServiceRegistry::instance().resetForTests();
        PageTest::TearDown();
    }

    // On a load error this records a failure and returns null, and the test goes on. The size of
    // 420 by 720 is what the layout test computes its expected widths and centre from.
    QQuickItem *loadLayer()
    {
        auto *item = qobject_cast<QQuickItem *>(m_harness.create(QStringLiteral("AdPopupLayer")));
        EXPECT_TRUE(item) << m_harness.lastErrors().toStdString();
        if (item)
            item->setSize(QSizeF(420, 720));
        return item;
    }
    // An ad for one placement in the current language.
    AdItemPtr addAd(const QString &placement, const QJsonObject &fields)
    {
        // These are the fields of a plain text ad. The caller's fields are inserted afterwards and
        // replace a default of the same name, so a test names only what it cares about.
        QJsonObject item { { "title", "T" }, { "field_type", "text" }, { "field_region", placement },
            { "field_target", "free" }, { "body", "<p>Body</p>" } };
        for (auto it = fields.begin(); it != fields.end(); ++it)
            item.insert(it.key(), it.value());
        AdItemPtr ad = AdService::normaliseAdItem(item);
        EXPECT_TRUE(ad);
        // The list and the returned pointer share one item. A test can therefore change the ad
        // after it was queued, and can see changes the show makes to it. The ad is filed under the
        // language current at this moment, so the language must be set before the call.
        AdService::adsByLanguage()[AppValues::currentLanguage()][placement].append(ad);
        return ad;
    }
    // Blocks until the show task has ended, including its pauses for the image cache. The popup's
    // view may still come later, which is why the tests wait for popupState() afterwards.
    void show(const QString &placement) { waitOrThrow(showAdForPlacement(placement)); }
    // Returns null when there is no such view yet, so it can serve directly as a wait condition.
    // Children without a view state are skipped and don't shift the index.
    AdViewState *popupState(int index = 0)
    {
        // The layer's views are its child items, in the overlay's order.
        QList<AdViewState *> states;
        for (QQuickItem *child : layer->childItems()) {
            if (auto *state = child->property("viewState").value<AdViewState *>())
                states << state;
        }
        return index < states.size() ? states.at(index) : nullptr;
    }
    // Counts the overlay's entries, not the views drawn for them. A test that goes on to use a
    // view has to wait for popupState() as well.
    qsizetype popups() const { return AdOverlay::instance().entries().size(); }
    QStringList eventNames() const
    {
        QStringList out;
        for (const auto &e : events->events)
            out << e.name;
        return out;
    }
    // Searches from the newest event back. If the name was not logged the map is empty, and a
    // number read from it is 0.
    QVariantMap lastEvent(const QString &name) const
    {
        for (auto it = events->events.crbegin(); it != events->events.crend(); ++it) {
            if (it->name == name)
                return it->parameters;
        }
        return {};
    }
    // Makes a banner outside the popup layer and hands it the pick, which starts it at once: its
    // placement counts as open when this returns.
    QQuickItem *banner(const AdPick &pick)
    {
        auto *view = qobject_cast<QQuickItem *>(m_harness.createFromText("import Korvinet\nAdView {}"));
        EXPECT_TRUE(view) << m_harness.lastErrors().toStdString();
        if (view)
            view->property("viewState").value<AdViewState *>()->setPick(pick);
        return view;
    }

    std::unique_ptr<Router> router;
    QQuickItem *layer = nullptr;
    AnalyticsMemorySink *events = nullptr;
    // The desktop's browser, recorded: what a click opens.
    class RecordingLauncher final : public UrlLauncher
    {
    public:
        bool launch(const QUrl &url) override
        {
            launched << url.toString();
            return true;
        }
        QStringList launched;
    };
    RecordingLauncher launcher;
    // A reference into the launcher above, which must therefore be declared first.
    const QStringList &opened = launcher.launched;
};

TEST_F(AdViewTest, EveryKindLoadsInBothBrandsAndLanguagesWithoutWarnings)
{
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            SCOPED_TRACE((brand + QLatin1Char('/') + lang).toStdString());
            AppValues::setAppId(brand);
            AppValues::setCurrentLanguage(lang);
            // The ads are looked up by the language in AppValues and the locale model is switched
            // with it, so that the ad and the texts around it agree.
            LocaleModel::instance().setLanguage(lang);
            resetBrandTheme();
            AdService::resetForTests();
            // An empty behaviour is the plain dialog, so these three ads cover the three popup
            // modes.
            for (const char *behavior : { "", "dialog_float", "dialog_fullscreen|cover" })
                addAd("guest", { { "field_behavior", behavior }, { "field_display_time", "2" } });
            // The rotation moves on by one ad with each show, so three rounds bring up the three
            // behaviours in turn. The overlay is cleared in between because a placement with an
            // open popup shows no second one.
            for (int i = 0; i < 3; ++i) {
                show("guest");
                ASSERT_TRUE(waitUntil([&] { return popupState(); }));
                QmlHarness::settle(30);
                EXPECT_EQ(popupState()->adLabel(), lang == "en" ? "Ad" : QString::fromUtf8("广告"));
                AdOverlay::instance().clearForTests();
                ASSERT_TRUE(waitUntil([&] { return !popupState(); }));
            }
            const AdItemPtr ad = addAd("home_footer", { { "field_behavior", "anchor" } });
            ASSERT_TRUE(banner(AdPick { "home_footer", ad }));
            QmlHarness::settle(30);
        }
    }
    // The app id and the locale model are not reset by SetUp or TearDown, so they are put back
    // here; otherwise the last brand and language would leak into the next test.
    AppValues::setAppId(QStringLiteral("korvinet"));
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    LocaleModel::instance().setLanguage(QStringLiteral("en"));
    resetBrandTheme();
}

TEST_F(AdViewTest, DisplayCountdownThenCloseIcon)
{
    // The display time blocks closing for 5 counted seconds, 200 ms here. An auto-dismiss time of
    // 0 means the popup stays until the user closes it.
    addAd("connect", { { "field_display_time", "5" }, { "field_auto_dismiss_time", "0" } });
    show("connect");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    AdViewState *state = popupState();
    EXPECT_EQ(openAdPopupCount(), 1);
    // Every tick redraws: the texts as the view sees them.
    QStringList texts { state->countdownText() };
    const QMetaObject::Connection watch = QObject::connect(state, &AdViewState::changed, [&] {
        // The signal may come more than once for the same text, so only a changed text is kept.
        // That makes the list comparable with the exact sequence from "5 s" down to the empty
        // text.
        if (texts.last() != state->countdownText())
            texts << state->countdownText();
        EXPECT_EQ(state->showCloseIcon(), state->displayCountdown() < 1);
    });
    state->dismiss();
    EXPECT_EQ(popups(), 1) << "a close before the display time does nothing";
    ASSERT_TRUE(waitUntil([&] { return state->displayCountdown() < 1; }));
    // The handler holds references to locals and reads the state, so it is cut off before the
    // close that ends the popup.
    QObject::disconnect(watch);
    EXPECT_EQ(texts, (QStringList { "5 s", "4 s", "3 s", "2 s", "1 s", "" }));
    state->dismiss();
    ASSERT_TRUE(waitUntil([&] { return popups() == 0 && openAdPopupCount() == 0; }));
    // With no auto-close running there are no seconds left to report, hence 0.
    EXPECT_EQ(lastEvent("ad_dismiss").value("duration").toInt(), 0);
    EXPECT_FALSE(AdService::hasOpenAd("connect"));
}

TEST_F(AdViewTest, AutoCloseCountsDownAndClosesItself)
{
    addAd("launch", { { "field_display_time", "3" }, { "field_auto_dismiss_time", "10" } });
    show("launch");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    AdViewState *state = popupState();
    // With both times set, the text counts the auto-close and not the display time: it starts at
    // 10, not at 3.
    EXPECT_EQ(state->countdownText(), "Closes in 10 s");
    EXPECT_FALSE(state->showCloseIcon());
    ASSERT_TRUE(waitUntil([&] { return state->displayCountdown() < 1; }));
    EXPECT_TRUE(state->showCloseIcon());
    // Three ticks of display time leave 10 - 3 = 7 on the auto-close. One more tick may pass
    // before the wait notices, so 6 is accepted too.
    EXPECT_GE(state->autoCloseCountdown(), 6);
    ASSERT_TRUE(waitUntil([&] { return popups() == 0; }, 3000));
    // A popup that closes itself has run its count to the end, so it logs 0 seconds left.
    EXPECT_EQ(lastEvent("ad_dismiss").value("duration").toInt(), 0);
}

TEST_F(AdViewTest, UserCloseLogsTheSecondsLeft)
{
    addAd("launch", { { "field_display_time", "3" }, { "field_auto_dismiss_time", "10" } });
    show("launch");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    AdViewState *state = popupState();
    // At 6 or less, at least four of the ten seconds have gone, more than the display time of
    // three, so the close below is accepted.
    ASSERT_TRUE(waitUntil([&] { return state->autoCloseCountdown() <= 6; }));
    // Read directly before the close with no event loop in between, so the count can't tick on and
    // must equal the logged duration. It has to be at least 1 to differ from the 0 of a popup that
    // closed itself.
    const int left = state->autoCloseCountdown();
    ASSERT_GE(left, 1);
    state->dismiss();
    ASSERT_TRUE(waitUntil([&] { return popups() == 0; }));
    EXPECT_EQ(lastEvent("ad_dismiss").value("duration").toInt(), left);
    EXPECT_EQ(lastEvent("ad_dismiss").value("region").toString(), "launch");
}

TEST_F(AdViewTest, ZeroDisplayTimeClosesAtOnceWithTheIconAlone)
{
    // Without time fields both counts are 0: no timer starts, no text shows, and the close icon is
    // there from the beginning.
    addAd("guest", {});
    show("guest");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    AdViewState *state = popupState();
    EXPECT_EQ(state->countdownText(), "");
    EXPECT_TRUE(state->showCloseIcon());
    EXPECT_FALSE(state->displayTimerActive());
    state->dismiss();
    EXPECT_TRUE(waitUntil([&] { return popups() == 0; }));
}

TEST_F(AdViewTest, PopupModesLayTheAdOut)
{
    struct Case
    {
        const char *behavior;
        int mode;
        bool backdrop;
    };
    const Case cases[] = { { "", 1, true }, { "dialog_float", 2, false }, { "dialog_fullscreen", 0, true } };
    for (const Case &c : cases) {
        // Drops the ad of the case before, so the new one is the only candidate in its placement.
        AdService::resetForTests();
        addAd("guest", { { "field_behavior", c.behavior } });
        show("guest");
        ASSERT_TRUE(waitUntil([&] { return popupState(); })) << c.behavior;
        EXPECT_EQ(popupState()->popupMode(), c.mode) << c.behavior;
        QQuickItem *content = findItem(layer, "adContent");
        ASSERT_TRUE(content);
        // The geometry is read only after the layout has had time to come to rest.
        QmlHarness::settle(250);
        // Mode 0 fills the layer's 420. The other two modes leave 24 on either side, 420 - 48 =
        // 372, which puts x at (420 - 372) / 2 = 24. In all three the content is centred on 720 /
        // 2 = 360.
        const qreal width = c.mode == 0 ? 420 : 372;
        EXPECT_EQ(content->width(), width) << c.behavior;
        EXPECT_NEAR(content->x(), (420 - width) / 2, 1) << c.behavior;
        EXPECT_NEAR(content->y() + content->height() / 2, 360, 1) << c.behavior;
        EXPECT_GE(content->height(), 45) << c.behavior;
        AdOverlay::instance().clearForTests();
        ASSERT_TRUE(waitUntil([&] { return !popupState(); }));
    }
}

TEST_F(AdViewTest, GoBackKeyClosesAClosablePopup)
{
    addAd("guest", {});
    show("guest");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    QQuickItem *close = findItem(layer, "adClose");
    ASSERT_TRUE(close);
    // The key goes to the item with focus, so sending it before the close button has focus would
    // test nothing.
    ASSERT_TRUE(waitUntil([&] { return close->hasActiveFocus(); }));
    QTest::keyClick(m_harness.window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return popups() == 0; }));
}

TEST_F(AdViewTest, BannerStaysDisplayTimeTimesTheMultiplier)
{
    struct Case
    {
        const char *name;
        std::optional<QString> multiplier;
        QString displayTime;
        int units; // of kSecondMs
    };
    // The expected time is the multiplier times the display time, with a floor of one unit: 2
    // times 3 gives 6 units or 240 ms, while 0 and -5 both end at 1 unit or 40 ms. An unset
    // multiplier is not the same as "0": it gives 60 units, or 2400 ms.
    const Case cases[] = {
        { "unset multiplier, display 0", std::nullopt, "0", 60 },
        { "multiplier 0", QStringLiteral("0"), "0", 1 },
        { "multiplier -5", QStringLiteral("-5"), "0", 1 },
        { "multiplier 2, display 3", QStringLiteral("2"), "3", 6 },
    };
    for (const Case &c : cases) {
        if (c.multiplier)
            ConfigConsts::set(QStringLiteral("ads_banner_time_multiplier"), *c.multiplier);
        else
            ConfigConsts::remove(QStringLiteral("ads_banner_time_multiplier"));
        AdService::resetForTests();
        const AdItemPtr ad = addAd("home_footer", { { "field_display_time", c.displayTime } });
        QQuickItem *view = banner(AdPick { "home_footer", ad });
        ASSERT_TRUE(view);
        auto *state = view->property("viewState").value<AdViewState *>();
        QElapsedTimer clock;
        // Starts after banner() has already started the display timer, so the measured time comes
        // out slightly short. The lower bound below allows for this.
        clock.start();
        bool done = false;
        QObject::connect(state, &AdViewState::adFinished, [&] { done = true; });
        EXPECT_TRUE(AdService::hasOpenAd("home_footer")) << c.name;
        ASSERT_TRUE(waitUntil([&] { return done; }, c.units * kSecondMs * 4 + 1000)) << c.name;
        const qint64 took = clock.elapsed();
        // For 6 units this demands at least 240 * 9 / 10 - 10 = 206 ms. The upper bound, 240 * 3 +
        // 1000 = 1720 ms, is wide because a loaded machine can only make the banner late.
        EXPECT_GE(took, c.units * kSecondMs * 9 / 10 - 10) << c.name;
        EXPECT_LT(took, c.units * kSecondMs * 3 + 1000) << c.name;
        EXPECT_TRUE(state->isFinished()) << c.name;
        // The end of the time frees the placement by itself; the view is still there and nobody
        // closed it.
        EXPECT_FALSE(AdService::hasOpenAd("home_footer")) << c.name;
    }
}

TEST_F(AdViewTest, ClicksWithinTheGuardAreIgnoredAndNeverClose)
{
    // A guard long enough that a loaded machine still taps inside it.
    AdViewState::timing().clickGuard = std::chrono::milliseconds(1000);
    addAd("connect", { { "field_link", "https://127.0.0.1:9/x" } });
    show("connect");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    AdViewState *state = popupState();
    // A tap inside the guard is dropped whole: it opens nothing and isn't logged as a click
    // either.
    state->onTap();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(eventNames().contains("ad_click_custom"));
    // Just over the guard of 1000 ms, so the same tap now counts.
    QTest::qWait(1100);
    state->onTap();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList { "https://127.0.0.1:9/x" });
    const QVariantMap launchedEvent = lastEvent("launch_url_ad");
    EXPECT_EQ(launchedEvent.value("region"), "connect");
    EXPECT_EQ(launchedEvent.value("title"), "T");
    // Compares the whole map, so an extra parameter in the click event would fail here, unlike in
    // the launch event above, where two values are picked out.
    EXPECT_EQ(lastEvent("ad_click_custom"), (QVariantMap { { "region", "connect" }, { "title", "T" } }));
    EXPECT_EQ(popups(), 1) << "a click never closes";
}

TEST_F(AdViewTest, ClickWithoutALinkOnlyLogs)
{
    addAd("connect", {});
    show("connect");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    // Longer than the guard of 120 ms from SetUp; an earlier tap would log nothing.
    QTest::qWait(160);
    popupState()->onTap();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(eventNames().contains("ad_click_custom"));
}

TEST_F(AdViewTest, ASecondPopupOfAPlacementWaitsButOthersShow)
{
    addAd("connect", {});
    addAd("launch", {});
    show("connect");
    ASSERT_TRUE(waitUntil([&] { return popups() == 1 && popupState(); }));
    // The placement still has its popup open, so this show must add nothing. The settle after it
    // gives an unwanted popup time to appear before the count is checked.
    show("connect");
    QmlHarness::settle(20);
    EXPECT_EQ(popups(), 1);
    show("launch");
    EXPECT_TRUE(waitUntil([&] { return popups() == 2 && popupState(1); }));
    EXPECT_EQ(openAdPopupCount(), 2);
}

// Each look at the image cache but the last is followed by one pause, so the
// looks are counted by the time the show takes.
TEST_F(AdViewTest, CacheLooksAtLeastOnceAndReadsBadCountsAsFour)
{
    constexpr int kPauseMs = 250;
    adPopupTiming().cachePause = std::chrono::milliseconds(kPauseMs);
    struct Case
    {
        const char *attempts;
        int lookups;
    };
    // Zero and negative counts still look once, and text that is no number counts as 4. With n
    // looks there are n - 1 pauses, so "2" takes about 250 ms and "abc" about 750 ms.
    const Case cases[] = { { "0", 1 }, { "-2", 1 }, { "abc", 4 }, { "2", 2 } };
    // A server that takes the picture's request and never answers: the
    // picture is still on its way, not failed.
    QTcpServer silent;
    // The system picks a free port, which the address below then reads back.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/a.png").arg(silent.serverPort());
    for (const Case &c : cases) {
        AdService::resetForTests();
        ConfigConsts::set(QStringLiteral("ads_cache_attempts"), QString::fromLatin1(c.attempts));
        addAd("login", { { "field_type", "image" }, { "field_remote_media", address } });
        QElapsedTimer clock;
        clock.start();
        show("login");
        // A pause may end a little early (coarse timers).
        EXPECT_GE(clock.elapsed(), (c.lookups - 1) * kPauseMs * 9 / 10) << c.attempts;
        // One more look would add one more pause. For "2" the show must end within 225 to 500 ms;
        // a third look would bring it to about 500 ms.
        EXPECT_LT(clock.elapsed(), c.lookups * kPauseMs) << c.attempts << ": no look more";
        EXPECT_EQ(popups(), 0) << c.attempts;
        // A picture that is merely late does not use up the ad's turn, so the next show tries the
        // same ad again. A picture known to be broken does move the rotation on.
        EXPECT_EQ(AdService::rotationCounters().value("login"), 0) << "nothing is counted";
    }
}

// The picture the pick started downloading arrives between the second and
// the third look: the popup shows on the third.
TEST_F(AdViewTest, ImageInTheCacheOnTheThirdLookShows)
{
    // Long enough that a loaded machine still lands the picture between the
    // second and the third look.
    constexpr int kPauseMs = 500;
    adPopupTiming().cachePause = std::chrono::milliseconds(kPauseMs);
    FakeService fake;
    FakeHost *host = fake.addHost();
    const QString path = FakeWebContents::imagePath(QStringLiteral("popup.png"));
    // The looks fall at about 0, 500 and 1000 ms. The answer is held back for 500 + 250 = 750 ms,
    // midway between the second and the third.
    host->addFault(FakeFault::delay(kPauseMs + kPauseMs / 2).onPath(path));
    // A query of its own: no run before left this picture in the disk cache.
    const QString address = host->httpBase() + path + QStringLiteral("?run=")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    addAd("login", { { "field_type", "image" }, { "field_remote_media", address } });
    QElapsedTimer clock;
    clock.start();
    show("login");
    // Two pauses mean at least 900 ms after the allowance for early timers. Staying under 1500 ms
    // shows that there was no third pause.
    EXPECT_GE(clock.elapsed(), 2 * kPauseMs * 9 / 10);
    EXPECT_LT(clock.elapsed(), 3 * kPauseMs);
    EXPECT_TRUE(waitUntil([&] { return popups() == 1; }));
}

TEST_F(AdViewTest, ABrokenPictureMovesTheRotationOnToTheNextAd)
{
    // Nothing listens on port 1: the picture's download fails at once.
    const QString broken = QStringLiteral("http://127.0.0.1:1/broken.png");
    addAd("login", { { "title", "broken" }, { "field_type", "image" }, { "field_remote_media", broken } });
    addAd("login", { { "title", "fine" }, { "field_type", "text" } });
    bool failed = false;
    QObject receiver;
    // Fetched ahead of the show, so the cache already knows the failure when the show looks. The
    // test thus covers a broken picture and not one still loading.
    NetworkImageCache::instance().fetch(
        QUrl(broken), &receiver, [&failed](const QImage &image) { failed = image.isNull(); },
        NetworkImageKind::Media);
    ASSERT_TRUE(waitUntil([&] { return failed; }, 5000));
    // One look is enough for a known failure, and it rules out that a pause changes the outcome.
    ConfigConsts::set(QStringLiteral("ads_cache_attempts"), QStringLiteral("1"));
    show("login");
    EXPECT_EQ(popups(), 0);
    EXPECT_EQ(AdService::rotationCounters().value("login"), 1);
    EXPECT_FALSE(AdService::hasOpenAd("login"));
    // A pick only looks at the rotation and doesn't advance it. If it did, the show below would
    // wrap round from the second ad to the broken first one, and no popup would come.
    const std::optional<AdPick> next = AdService::pickAd("login");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->item->title, "fine");
    show("login");
    EXPECT_TRUE(waitUntil([&] { return popups() == 1; }));
}

TEST_F(AdViewTest, ImageItemWithoutAnAddressShowsItsBodyAndStaysText)
{
    // A pause far above the limit of 2 s checked below, so even a single wait for the picture
    // would be noticed.
    adPopupTiming().cachePause = std::chrono::seconds(5);
    const AdItemPtr ad = addAd("login", { { "field_type", "image" } });
    QElapsedTimer clock;
    clock.start();
    show("login");
    EXPECT_LT(clock.elapsed(), 2000) << "no wait for a picture that has no address";
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    EXPECT_EQ(popupState()->mediaKind(), "text");
    // The shared item itself reads as text afterwards. A picture whose download fails in a banner
    // is different: there only the view falls back.
    EXPECT_EQ(ad->type, "text");
}

TEST_F(AdViewTest, OtherTypesMoveTheRotationOn)
{
    const AdItemPtr ad = addAd("connect", {});
    // Set on the queued item directly, past the normalising step, so the show itself has to deal
    // with the unknown type. It skips the ad, counts it and frees the placement.
    ad->type = QStringLiteral("video");
    show("connect");
    EXPECT_EQ(popups(), 0);
    EXPECT_EQ(AdService::rotationCounters().value("connect"), 1);
    EXPECT_FALSE(AdService::hasOpenAd("connect"));
}

TEST_F(AdViewTest, NothingShowsWithoutAMountedRoot)
{
    addAd("connect", {});
    router->setMounted(false);
    show("connect");
    EXPECT_EQ(popups(), 0);
    // The counter stays put: an ad that could not be shown for want of a root keeps its turn.
    EXPECT_EQ(AdService::rotationCounters().value("connect"), 0);
    router->setMounted(true);
}

TEST_F(AdViewTest, ThePopupsEndTellsTheLanguageListenersAFrameLater)
{
    addAd("guest", {});
    show("guest");
    ASSERT_TRUE(waitUntil([&] { return popupState(); }));
    int told = 0;
    QObject::connect(&LocaleModel::instance(), &LocaleModel::changed, [&] { ++told; });
    popupState()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    EXPECT_EQ(openAdPopupCount(), 0);
}

TEST_F(AdViewTest, BannerEndsOnALanguageSwitch)
{
    // Makes the banner last 60 times 5 units, or 12 s, so its own timer can't be what ends it
    // here.
    ConfigConsts::set(QStringLiteral("ads_banner_time_multiplier"), QStringLiteral("60"));
    const AdItemPtr ad = addAd("home_footer", { { "field_display_time", "5" } });
    QQuickItem *view = banner(AdPick { "home_footer", ad });
    ASSERT_TRUE(view);
    auto *state = view->property("viewState").value<AdViewState *>();
    EXPECT_TRUE(AdService::hasOpenAd("home_footer"));
    AppValues::setCurrentLanguage(QStringLiteral("zh_hans"));
    // Checked with no wait in between: the banner ends inside the language setter itself, and its
    // placement is free at the same moment.
    EXPECT_TRUE(state->isFinished());
    EXPECT_FALSE(AdService::hasOpenAd("home_footer"));
    EXPECT_EQ(AdService::openAdCounts().value("home_footer"), 0);
}

TEST_F(AdViewTest, BannerRotatingBackToTheSameTitleLogsItOnce)
{
    ConfigConsts::set(QStringLiteral("ads_banner_time_multiplier"), QStringLiteral("1"));
    const AdItemPtr a = addAd("home_footer", { { "title", "A" }, { "field_display_time", "1" } });
    QQuickItem *view = banner(AdPick { "home_footer", a });
    ASSERT_TRUE(view);
    auto *state = view->property("viewState").value<AdViewState *>();
    // The placement has one ad, so each pick returns the same one. Every round waits out its 40 ms
    // and then feeds the pick back in, which must bring the finished view to life again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitUntil([&] { return state->isFinished(); }));
        const std::optional<AdPick> next = AdService::pickAd("home_footer");
        ASSERT_TRUE(next);
        state->setPick(*next);
        EXPECT_FALSE(state->isFinished());
    }
    EXPECT_EQ(eventNames().count("ad_display"), 1);
    // The rotation counts showings and not log entries: the first pick and the three repeats make
    // 4, though the display event was logged once for the unchanged title.
    EXPECT_EQ(AdService::rotationCounters().value("home_footer"), 4);
}

TEST_F(AdViewTest, BannerEndsWhenItsAudienceGoes)
{
    UserModel users;
    RootModels models;
    models.user = &users;
    // Must come after the models it mounts, so that it is destroyed before them.
    const MountedRootModels mounted(models);
    const AdItemPtr ad
        = addAd("home_footer", { { "field_target", "anonymous" }, { "field_display_time", "5" } });
    QQuickItem *view = banner(AdPick { "home_footer", ad });
    ASSERT_TRUE(view);
    auto *state = view->property("viewState").value<AdViewState *>();
    bool finished = false;
    QObject::connect(state, &AdViewState::adFinished, [&] { finished = true; });
    ASSERT_EQ(users.userKind(), "anonymous");
    // Any user, even a default one, is no longer anonymous, which takes the banner's audience
    // away.
    users.setUser(User {});
    Q_EMIT users.changed();
    ASSERT_NE(users.userKind(), "anonymous");
    // The state ends and frees its placement at once, inside the signal. Only adFinished is put
    // off, so a page that reacts to it does not run in the middle of the user change.
    EXPECT_TRUE(state->isFinished());
    EXPECT_FALSE(state->displayTimerActive());
    EXPECT_FALSE(AdService::hasOpenAd("home_footer"));
    EXPECT_FALSE(finished) << "the page hears of it after the current frame";
    EXPECT_TRUE(waitUntil([&] { return finished; }));
}

TEST_F(AdViewTest, APictureThatFailsShowsTheTextBody)
{
    FakeService fake;
    FakeHost *host = fake.addHost();
    const QString missing
        = host->httpBase() + FakeWebContents::imagePath(FakeWebContents::missingImageName());
    const AdItemPtr ad
        = addAd("home_footer", { { "field_type", "image" }, { "field_remote_media", missing } });
    ad->remoteMedia = missing;
    QQuickItem *view = banner(AdPick { "home_footer", ad });
    ASSERT_TRUE(view);
    auto *state = view->property("viewState").value<AdViewState *>();
    // The view starts as an image and can only turn to text once the failure has come back from
    // the server.
    EXPECT_EQ(state->mediaKind(), "image");
    ASSERT_TRUE(waitUntil([&] { return state->mediaKind() == "text"; }, 5000));
    EXPECT_EQ(ad->type, "image") << "the item stays an image item";
    QQuickItem *body = findItem(view, "adTextBody");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isVisible());
}

TEST_F(AdViewTest, SameAdComparesWhatIsDrawn)
{
    const AdItemPtr a = addAd("p", { { "field_behavior", "anchor|cover" } });
    // The same behaviours in another order and another nid change nothing that is drawn, so this
    // ad counts as the same. A different body or a different placement makes it another ad.
    const AdItemPtr b = addAd("p", { { "field_behavior", "cover|anchor" }, { "nid", "other" } });
    const AdItemPtr c = addAd("p", { { "body", "<p>Other</p>" } });
    EXPECT_TRUE(isSameAd({ "p", a }, { "p", b }));
    EXPECT_FALSE(isSameAd({ "p", a }, { "q", a }));
    EXPECT_FALSE(isSameAd({ "p", a }, { "p", c }));
}

} // namespace
