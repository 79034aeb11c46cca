/*
 * Tests which addresses the web page loads itself, which it passes to the system and which it
 * refuses. WebPageRules works on a bare WebPageState: it plays the part of the view by calling
 * attachView() and the report methods, and listens to the signals that ask for a load or a history
 * step. WebPageView repeats the main paths with a real web view over loopback pages, waiting on
 * titles because loading is asynchronous. In both, a recording launcher stands in for the system,
 * so nothing leaves the process.
 */
#include "api/config_consts.h"
#include "app/app_graph.h"
#include "content/link_opener.h"
#include "content/pages/web_page_state.h"
#include "content/web_search.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/builtin_config.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"
#include "platform/web_engine_sandbox.h"
#include "shell/routes/route_table.h"
#include "shell/theme/brand_theme.h"
#include "tests/content/content_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"
#include "tests/support/task_wait.h"

#include <QQuickItem>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <gtest/gtest.h>

namespace {

// The web view needs its set-up before the application object exists,
// which the shared test main makes.
const bool kWebEngineReady = [] {
    // The sandbox setting has to be in place before the engine is initialised, so the order of
    // these two calls matters.
    disableWebEngineSandboxForRoot();
    QtWebEngineQuick::initialize();
    return true;
}();

const QString kSearch = QStringLiteral("http://127.0.0.1:9451/search?q=");

// Takes http(s), mailto and "tel"; records what it was given.
class RecordingLauncher final : public UrlLauncher
{
public:
    // Records every address and reports success, so a test sees exactly what was let through; the
    // filtering has to happen before this call.
    bool launch(const QUrl &url) override
    {
        launched << url.toString(QUrl::FullyEncoded);
        return true;
    }
    // Asked about schemes the page does not know itself. Answering yes for "tel" alone lets
    // tel:123 out, while "example.com", read as a scheme, finds no taker.
    QCoro::Task<bool> hasSchemeHandler(QString scheme) override { co_return scheme == "tel"; }
    QStringList launched;
};

class WebPageRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Earlier config values are dropped so that the search address comes from the override on
        // the next line.
        ConfigConsts::resetForTests();
        BuiltinConfig::setOverrides({ { QStringLiteral("web_search_url"), kSearch } });
        UrlLauncher::setInstance(&launcher);
        // A link that stays in the program would open a page of the app's
        // route table here, through the app's own wiring.
        buildAppGraph(AppBoundaries {}, nullptr);
        RouteEnv env;
        env.startupCompleted = [] { return true; };
        Router::Options routes;
        routes.routes = appRoutes(env);
        // Captures env by value, since the router keeps this function long after SetUp has
        // returned.
        routes.errorBuilder = [env](Router &r, const RouteState &) { return notFoundPage(env, r); };
        router = std::make_unique<Router>(routes);
        router->setMounted(true);
        router->start();
        // The keys are global and link code finds the navigators through them, so they are bound
        // once the router has started.
        rootNavigatorKey().bind(router.get(), router->rootNavigator());
        shellNavigatorKey().bind(router.get(), router->shellNavigator());
    }
    void TearDown() override
    {
        // Unbound while the router still exists; after reset() the keys would point to a destroyed
        // object.
        rootNavigatorKey().unbind(router.get());
        shellNavigatorKey().unbind(router.get());
        router.reset();
        UrlLauncher::setInstance(nullptr);
        ConfigConsts::resetForTests();
        BuiltinConfig::resetOverrides();
    }
    RecordingLauncher launcher;
    std::unique_ptr<Router> router;
};

// What the state asked of its view and of the link opener.
struct Outcome
{
    QStringList loads;
    QStringList launched;
};

} // namespace

TEST_F(WebPageRules, TheAddressEntryLoadsInThePageOpensOutsideOrRefuses)
{
    const struct
    {
        QString text;
        QString load; // what the view is asked to load; "" nothing
        QString launched; // what leaves the program; "" nothing
    } rows[] = {
        { "http://127.0.0.1:9451/web/start", "http://127.0.0.1:9451/web/start", "" },
        { "https://news.example.org/a?b=1#c", "https://news.example.org/a?b=1#c", "" },
        { "news.example.org/a?b=1#c", "https://news.example.org/a?b=1#c", "" },
        { "10.0.0.1:8080/x", "https://10.0.0.1:8080/x", "" },
        { "hello world", kSearch + "hello%20world", "" },
        { "c# tutorial", kSearch + "c%23%20tutorial", "" },
        { "about:blank", "about:blank", "" },
        { "mailto:help@example.com", "", "mailto:help@example.com" },
        { "tel:123", "", "tel:123" },
        // The domain is read as a scheme no application takes: nothing opens,
        // and it is not taken for an in-app route either.
        { "example.com:8080", "", "" },
        { "file:///etc/hostname", "", "" },
        { "javascript:alert(1)", "", "" },
        { "data:text/html,x", "", "" },
        { "chrome://settings", "", "" },
        { "about:config", "", "" },
        { "http:no-host", "", "" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        launcher.launched.clear();
        WebPageState page;
        // A view has to be attached first; without one no load is requested and the rows would
        // pass or fail for the wrong reason.
        page.attachView(true);
        page.setFocused(true);
        QStringList loads;
        int released = 0;
        QObject::connect(&page, &WebPageState::loadRequested,
            [&loads](const QUrl &url) { loads << url.toString(QUrl::FullyEncoded); });
        QObject::connect(&page, &WebPageState::focusReleased, [&released] { ++released; });
        page.navigate(row.text);
        // Loads are signalled to the lists above, but handing an address to the system goes
        // through a coroutine, so the event loop gets time before the launcher is read.
        settle(30);
        EXPECT_EQ(loads, row.load.isEmpty() ? QStringList() : QStringList { row.load });
        EXPECT_EQ(launcher.launched, row.launched.isEmpty() ? QStringList() : QStringList { row.launched });
        // Focus is given up exactly once whatever becomes of the text, including when it is
        // refused.
        EXPECT_EQ(released, 1);
        EXPECT_FALSE(page.focused());
    }
    EXPECT_EQ(router->location(), QStringLiteral("/")) << "nothing opened in the app";
}

TEST_F(WebPageRules, NavigationsFromInsideThePageFollowTheSameSchemes)
{
    // A refused navigation may still have an effect: a mailto link in the main frame returns false
    // and is launched, while the same link in a frame returns false and goes nowhere.
    const struct
    {
        QString url;
        bool mainFrame;
        bool allowed;
        QString launched;
    } rows[] = {
        { "http://127.0.0.1:9451/web/next", true, true, "" },
        { "https://news.example.org/", false, true, "" },
        { "about:blank", false, true, "" },
        { "mailto:help@example.com", true, false, "mailto:help@example.com" },
        // A frame inside the page never starts another application.
        { "mailto:help@example.com", false, false, "" },
        { "file:///etc/hostname", true, false, "" },
        { "javascript:alert(1)", true, false, "" },
        { "data:text/html,x", false, false, "" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.url.toStdString() + (row.mainFrame ? " main" : " frame"));
        launcher.launched.clear();
        WebPageState page;
        page.attachView(true);
        EXPECT_EQ(page.allowNavigation(QUrl(row.url), row.mainFrame), row.allowed);
        // The verdict is returned at once, the launch follows later, so the launcher is checked
        // after a pause.
        settle(30);
        EXPECT_EQ(launcher.launched, row.launched.isEmpty() ? QStringList() : QStringList { row.launched });
    }
    EXPECT_TRUE(needsExternalOpen(QUrl("mailto:a@b.c")));
    // True here means only that the view must not load the address. It is no promise of a launch,
    // as the file row above shows.
    EXPECT_TRUE(needsExternalOpen(QUrl("file:///etc/hostname")));
    // QUrl lowers the case of a scheme when parsing, so HTTPS is recognised as https.
    EXPECT_FALSE(needsExternalOpen(QUrl("HTTPS://example.org")));
    EXPECT_FALSE(needsExternalOpen(QUrl("about:blank")));
}

TEST_F(WebPageRules, TheFirstRequestIsTheRoutesAddressOnlyWhenThePageMayShowIt)
{
    const struct
    {
        QString initUrl;
        QString first;
    } rows[] = {
        { "https://ok.test/a?b=1", "https://ok.test/a?b=1" },
        { "http://127.0.0.1:9451/web/start", "http://127.0.0.1:9451/web/start" },
        { "", "about:blank" },
        { "javascript:alert(1)", "about:blank" },
        { "file:///etc/hostname", "about:blank" },
        { "mailto:help@example.com", "about:blank" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.initUrl.toStdString());
        WebPageState page(row.initUrl);
        EXPECT_EQ(page.initialUrl().toString(), row.first);
        // The field keeps the address as it was given even when the view starts with about:blank
        // instead.
        EXPECT_EQ(page.text(), row.initUrl);
    }
    // Building a page with a mailto address must not launch it; only a navigation may.
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(WebPageRules, WithoutAViewNothingLoadsAndHistoryStaysDisabled)
{
    WebPageState page;
    int requests = 0;
    // These three signals share one type and fit in a single list; loadRequested carries a URL and
    // is connected separately.
    for (auto signal :
        { &WebPageState::reloadRequested, &WebPageState::backRequested, &WebPageState::forwardRequested })
        QObject::connect(&page, signal, [&requests] { ++requests; });
    QObject::connect(&page, &WebPageState::loadRequested, [&requests] { ++requests; });
    // The report is kept although both getters stay false without a view. That is why canGoBack()
    // turns true right after attachView(), with no second report.
    page.reportHistory(true, true);
    EXPECT_FALSE(page.canGoBack());
    EXPECT_FALSE(page.canGoForward());
    page.navigate(QStringLiteral("news.example.org"));
    page.openWindowRequest(QUrl(QStringLiteral("https://news.example.org")));
    page.reload();
    page.goBack();
    page.goForward();
    EXPECT_EQ(requests, 0);

    page.attachView(true);
    EXPECT_TRUE(page.canGoBack());
    page.reload();
    page.goBack();
    page.goForward();
    // One request each for reload, back and forward.
    EXPECT_EQ(requests, 3);
    page.reportHistory(false, false);
    page.goBack();
    page.goForward();
    // Still three: once the history is reported empty, back and forward are dropped before they
    // reach the view.
    EXPECT_EQ(requests, 3);
}

TEST_F(WebPageRules, TheFieldFollowsTheViewUnlessTheUserIsTyping)
{
    WebPageState page(QStringLiteral("https://ok.test/a"));
    page.attachView(true);
    page.reportUrl(QUrl(QStringLiteral("https://ok.test/b")));
    EXPECT_EQ(page.text(), QStringLiteral("https://ok.test/b"));
    // From here the field belongs to the user, so the address reported next must not overwrite the
    // half-typed text.
    page.setFocused(true);
    page.setText(QStringLiteral("half typ"));
    page.reportUrl(QUrl(QStringLiteral("https://ok.test/c")));
    EXPECT_EQ(page.text(), QStringLiteral("half typ"));
    page.clearText();
    EXPECT_EQ(page.text(), QString());

    page.reportLoadStarted();
    // Progress is limited to 100, so 140 is shown as a full bar.
    page.reportProgress(140);
    EXPECT_TRUE(page.loading());
    EXPECT_EQ(page.loadProgress(), 100);
    page.reportLoadFinished(false, QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    EXPECT_FALSE(page.loading());
    EXPECT_EQ(page.errorText(), QStringLiteral("net::ERR_CONNECTION_REFUSED"));
    // Starting a new load clears the error of the previous one, so an old message does not stay
    // over a page that is loading.
    page.reportLoadStarted();
    EXPECT_EQ(page.errorText(), QString());
}

// The page with its web view over the fake service's loopback pages.
class WebPageView : public ContentFixture
{
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        UrlLauncher::setInstance(&launcher);
    }
    void TearDown() override
    {
        // Pending events run first, so that a late QML warning is still counted by the check that
        // follows.
        QmlHarness::settle(10);
        EXPECT_TRUE(guard.warnings().isEmpty()) << "QML warnings:\n" << guard.report().toStdString();
        UrlLauncher::setInstance(nullptr);
        // Brand and language are shared by the process. They are restored only after a test that
        // changed them, and the theme is reset last so that it is built from the restored values.
        if (switchedLanguage) {
            AppValues::setAppId(QStringLiteral("korvinet"));
            AppValues::setCurrentLanguage(QStringLiteral("en"));
            LocaleModel::instance().setLanguage(QStringLiteral("en"));
            resetBrandTheme();
        }
        ContentFixture::TearDown();
    }
    QString page(const QString &path) const { return host->httpBase() + path; }
    // On success the QML object becomes the parent of the state and deletes it with itself. When
    // creation fails the result is null, so callers assert on it before going on.
    QQuickItem *load(WebPageState *state)
    {
        QObject *object = harness.create(QStringLiteral("WebPage"),
            { { QStringLiteral("pageState"), QVariant::fromValue(state) }, { QStringLiteral("width"), 420 },
                { QStringLiteral("height"), 720 } });
        if (object)
            state->setParent(object);
        return qobject_cast<QQuickItem *>(object);
    }
    static void runScript(QQuickItem *root, const QString &script)
    {
        QObject *view = root->findChild<QObject *>(QStringLiteral("webView"));
        ASSERT_TRUE(view);
        // The script runs asynchronously in the page and its result is not read; callers wait for
        // its effect. A missing view fails the test but leaves only this helper, not the caller.
        QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script));
    }

    // A click at that height of the page shown in the view.
    void clickAt(QQuickItem *root, int pageY)
    {
        auto *view = root->findChild<QQuickItem *>(QStringLiteral("webView"));
        ASSERT_TRUE(view);
        // The click is sent in window coordinates, so the point is mapped from the view to the
        // scene. pageY matches the page's own height only while the page is not scrolled.
        const QPointF point = view->mapToScene(QPointF(view->width() / 2, pageY));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, point.toPoint());
    }
    static void SetUpTestSuite()
    {
        // The web module's types register once per process with notices
        // about its value types; that happens here, before any test watches.
        QmlHarness harness;
        harness.createFromText("import QtQuick\nimport QtWebEngine\nItem {}");
    }

    // Declared before the harness, so it watches from the harness's creation on and, as members
    // are destroyed in reverse order, outlives it.
    QmlWarningGuard guard;
    QmlHarness harness;
    RecordingLauncher launcher;
    bool switchedLanguage = false;
};

TEST_F(WebPageView, BrowsesTheLoopbackPagesBackAndForth)
{
    auto *state = new WebPageState(page("/web/start"));
    QQuickItem *root = load(state);
    ASSERT_TRUE(root) << harness.lastErrors().toStdString();
    // The first load gets 20 s because the engine has to start; later steps get 10 s.
    ASSERT_TRUE(waitUntil([state] { return state->title() == "Start page" && !state->loading(); }, 20000))
        << state->title().toStdString();
    EXPECT_TRUE(state->hasView());
    EXPECT_FALSE(state->canGoBack());

    state->navigate(page("/web/next"));
    // Title and history are reported separately, so the wait asks for both; the title alone could
    // arrive before canGoBack() is true.
    ASSERT_TRUE(waitUntil([state] { return state->title() == "Next page" && state->canGoBack(); }, 10000));
    EXPECT_EQ(state->text(), page("/web/next"));
    EXPECT_FALSE(state->canGoForward());

    state->goBack();
    ASSERT_TRUE(
        waitUntil([state] { return state->title() == "Start page" && state->canGoForward(); }, 10000));
    state->goForward();
    ASSERT_TRUE(waitUntil([state] { return state->title() == "Next page"; }, 10000));

    // A typed search loads the search page in the view.
    BuiltinConfig::setOverrides({ { QStringLiteral("web_search_url"), page("/search?q=") } });
    state->navigate(QStringLiteral("c# tutorial"));
    // The result is kept in a variable so that the override is removed before anything is
    // asserted. The title repeats the text the server received, which shows that "#" survived the
    // trip.
    const bool searched
        = waitUntil([state] { return state->title() == QStringLiteral("Search: c# tutorial"); }, 10000);
    BuiltinConfig::resetOverrides();
    EXPECT_TRUE(searched) << state->title().toStdString();
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(WebPageView, LinksToOtherSchemesLeaveThroughTheLinkOpenerOrNowhere)
{
    auto *state = new WebPageState(page("/web/start"));
    QQuickItem *root = load(state);
    ASSERT_TRUE(root) << harness.lastErrors().toStdString();
    ASSERT_TRUE(waitUntil([state] { return state->title() == "Start page" && !state->loading(); }, 20000));

    // A user's click on a mail link (a script's click may not start another
    // application).
    // Under load the page may take input only a while after it has loaded,
    // so the click is repeated until one arrives.
    for (int attempt = 0; attempt < 10 && launcher.launched.isEmpty(); ++attempt) {
        // Height 240 is where the mail link lies. Ten attempts of up to 1000 ms bound the loop to
        // about 10 s.
        clickAt(root, 240);
        waitUntil([this] { return !launcher.launched.isEmpty(); }, 1000);
    }
    ASSERT_FALSE(launcher.launched.isEmpty());
    // Clicks repeated above may take effect late, so the count is taken after a pause. More than
    // one launch is accepted as long as each has the same address.
    QmlHarness::settle(300);
    const qsizetype mailLaunches = launcher.launched.size();
    EXPECT_EQ(launcher.launched, QStringList(mailLaunches, QStringLiteral("mailto:help@example.com")));
    EXPECT_EQ(state->title(), QStringLiteral("Start page"));

    // Neither a click nor a page's script moves the view to a local file.
    clickAt(root, 360);
    runScript(root, QStringLiteral("location.href = 'file:///etc/hostname'"));
    QmlHarness::settle(500);
    EXPECT_EQ(state->title(), QStringLiteral("Start page"));
    // A refused navigation leaves no history entry, so there is still nothing to go back to.
    EXPECT_FALSE(state->canGoBack());
    EXPECT_EQ(launcher.launched.size(), mailLaunches);
}

TEST_F(WebPageView, LoadsWithoutWarningsInBothBrandsAndLanguages)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            // Set before the first change, so TearDown restores the defaults even when an
            // assertion ends the test early.
            switchedLanguage = true;
            AppValues::setAppId(QString::fromLatin1(app));
            AppValues::setCurrentLanguage(QString::fromLatin1(lang));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            // Called after the app id has changed, so that the theme is taken afresh for the new
            // brand.
            resetBrandTheme();
            auto *state = new WebPageState(page("/web/start"));
            QQuickItem *root = load(state);
            ASSERT_TRUE(root) << harness.lastErrors().toStdString();
            ASSERT_TRUE(waitUntil([state] { return state->title() == "Start page"; }, 20000));
            EXPECT_FALSE(state->hint().isEmpty());
            // Both sets of buttons.
            auto *clear = root->findChild<QQuickItem *>(QStringLiteral("webClear"));
            auto *reload = root->findChild<QQuickItem *>(QStringLiteral("webReload"));
            // Both buttons exist at the same time and focus only switches their visibility, which
            // is why they are looked up once and checked twice.
            ASSERT_TRUE(clear && reload);
            // Every button shows an icon of the font.
            for (const char *name : { "webOpen", "webReload", "webBack", "webForward" }) {
                auto *button = root->findChild<QQuickItem *>(QString::fromLatin1(name));
                ASSERT_TRUE(button) << name;
                auto *icon = button->property("contentItem").value<QQuickItem *>();
                ASSERT_TRUE(icon) << name;
                EXPECT_FALSE(icon->property("text").toString().isEmpty()) << name;
            }
            // While the field has focus the clear button replaces the reload button. The short
            // pause lets the QML bindings react before visibility is read.
            state->setFocused(true);
            QmlHarness::settle(30);
            EXPECT_TRUE(clear->isVisible());
            EXPECT_FALSE(reload->isVisible());
            state->setFocused(false);
            QmlHarness::settle(30);
            EXPECT_FALSE(clear->isVisible());
            EXPECT_TRUE(reload->isVisible());
        }
    }
}
