#include "api/pages/developer_page_state.h"
#include "api/pages/needle_hosts_dialog_state.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/pop_route_predicate.h"
#include "shell/theme/brand_theme.h"
#include "tests/fake_service/fallback_page_maker.h"
#include "tests/shell/network/bring_up_fixture.h"

#include <QDir>
#include <QFile>

namespace {

QString en(const QString &key)
{
    return LocaleModel::instance().translate(key);
}

} // namespace

class DeveloperPageFixture : public BringUpFixture
{
protected:
    void SetUp() override
    {
        BringUpFixture::SetUp();
        DeveloperPageState::Timing fast;
        fast.repaintInterval = std::chrono::milliseconds(20);
        fast.contextPoll = std::chrono::milliseconds(5);
        fast.contextPolls = 20;
        fast.needleTimeout = std::chrono::milliseconds(2000);
        DeveloperPageState::timing() = fast;
        agree();
        activeHosts() = QStringList { fake.hosts().at(0)->httpBase(), fake.hosts().at(1)->httpBase() };
        setCurrentHost(fake.hosts().at(0)->httpBase());
        updateHostInList();
        setAppContextReady(true);
    }
    void TearDown() override
    {
        panel.reset();
        DeveloperPageState::timing() = DeveloperPageState::Timing {};
        AppValues::setAppId(QStringLiteral("korvinet"));
        resetBrandTheme();
        BringUpFixture::TearDown();
    }
    DeveloperPageState &makePanel()
    {
        panel = std::make_unique<DeveloperPageState>();
        return *panel;
    }
    // The first open dialog of that kind with that title.
    PopupDialogState *popupTitled(const QString &title) const
    {
        for (QObject *state : dialogs()) {
            auto *popup = qobject_cast<PopupDialogState *>(state);
            if (popup && popup->property("title").toString() == title)
                return popup;
        }
        return nullptr;
    }
    bool waitForPopup(const QString &title, int ms = 5000)
    {
        return waitUntil([this, title] { return popupTitled(title) != nullptr; }, ms);
    }
    std::optional<QString> setting(const QString &key) { return prefs->getString(key); }

    std::unique_ptr<DeveloperPageState> panel;
};

TEST_F(DeveloperPageFixture, EmptyAppIdReloadsAsTheDefaultAppAndDropsItsSetting)
{
    AppValues::setAppId(QStringLiteral("tesmo"));
    resetBrandTheme();
    waitOrThrow(prefs->setString(QStringLiteral("app"), QStringLiteral("tesmo")));
    waitOrThrow(prefs->setBool(QStringLiteral("hideRouteModeTip"), true));
    waitOrThrow(prefs->setBool(QStringLiteral("hideDNSModeTip"), true));
    DeveloperPageState &state = makePanel();
    EXPECT_EQ(state.appIdText(), QStringLiteral("tesmo"));
    state.setAppIdText(QStringLiteral("  "));

    waitOrThrow(state.reloadAll(), std::chrono::seconds(10));
    EXPECT_EQ(AppValues::appId(), QStringLiteral("korvinet"));
    EXPECT_EQ(currentTheme()->folder(), QStringLiteral("korvinet"));
    EXPECT_EQ(state.appIdText(), QStringLiteral("korvinet"));
    EXPECT_FALSE(setting(QStringLiteral("app")).has_value());
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("hideRouteModeTip")));
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("hideDNSModeTip")));
    ASSERT_NE(SecureStorage::registered(), nullptr);
    EXPECT_EQ(SecureStorage::registered()->store().serviceName(), SecureStorage::serviceNameFor("korvinet"));
    EXPECT_EQ(configRequests(), 1);
    EXPECT_TRUE(waitForPopup(en(QStringLiteral("brain_change_success_title"))))
        << dialogKinds().join(',').toStdString();
    EXPECT_FALSE(state.busy());
}

TEST_F(DeveloperPageFixture, AnotherAppIdIsStoredAndNamesTheKeychain)
{
    DeveloperPageState &state = makePanel();
    state.setAppIdText(QStringLiteral("tesmo"));
    waitOrThrow(state.reloadAll(), std::chrono::seconds(10));
    EXPECT_EQ(AppValues::appId(), QStringLiteral("tesmo"));
    EXPECT_EQ(currentTheme()->folder(), QStringLiteral("tesmo"));
    EXPECT_EQ(setting(QStringLiteral("app")), QStringLiteral("tesmo"));
    ASSERT_NE(SecureStorage::registered(), nullptr);
    EXPECT_EQ(SecureStorage::registered()->store().serviceName(), SecureStorage::serviceNameFor("tesmo"));
}

TEST_F(DeveloperPageFixture, AFailedReloadPutsTheAppIdThemeAndKeychainBack)
{
    struct Case
    {
        const char *name;
        // Else the reload fails after the keychain switch: the settings file
        // cannot take the new app id.
        bool failConfig;
    };
    const QString settingsFile = dir.filePath(QStringLiteral("prefs.json"));
    for (const Case &c : { Case { "config", true }, Case { "after keychain", false } }) {
        SCOPED_TRACE(c.name);
        closeDialogs();
        waitOrThrow(prefs->remove(QStringLiteral("app")));
        for (FakeHost *host : fake.hosts())
            host->clearFaults();
        ServiceRegistry::instance().registerAsync<SecureStorage>(
            []() -> QCoro::Task<SecureStorage *> {
                std::unique_ptr<SecureStorage> storage
                    = co_await SecureStorage::open(QStringLiteral("korvinet"));
                co_return storage.release();
            },
            { ServiceRegistry::key<PrefsStore>() });
        waitOrThrow(ServiceRegistry::instance().waitFor<SecureStorage>());
        if (c.failConfig) {
            for (FakeHost *host : fake.hosts())
                host->addFault(FakeFault::httpStatus(500).onPath(QStringLiteral("/api/v3/configurations")));
        } else {
            // A folder in the file's place: no save can replace it.
            ASSERT_TRUE(QFile::remove(settingsFile));
            ASSERT_TRUE(QDir().mkdir(settingsFile));
        }
        DeveloperPageState &state = makePanel();
        state.setAppIdText(QStringLiteral("tesmo"));
        waitOrThrow(state.reloadAll(), std::chrono::seconds(10));

        EXPECT_EQ(AppValues::appId(), QStringLiteral("korvinet"));
        EXPECT_EQ(currentTheme()->folder(), QStringLiteral("korvinet"));
        ASSERT_NE(SecureStorage::registered(), nullptr);
        EXPECT_EQ(
            SecureStorage::registered()->store().serviceName(), SecureStorage::serviceNameFor("korvinet"));
        // Settings written before the failure stay as they are.
        EXPECT_EQ(setting(QStringLiteral("app")).has_value(), !c.failConfig);
        ASSERT_TRUE(waitForPopup(en(QStringLiteral("brain_change_failed_title"))))
            << dialogKinds().join(',').toStdString();
        EXPECT_EQ(popupTitled(en(QStringLiteral("brain_change_failed_title")))->message(),
            en(QStringLiteral("brain_app_invalid")));
    }
}

TEST_F(DeveloperPageFixture, ForbiddenCharactersInTheAppIdStopTheChangeBeforeAnyRequest)
{
    struct Case
    {
        QString appId;
        std::optional<QString> filter; // none: the remote filter is absent
        bool refused;
    };
    const Case cases[] = {
        { QStringLiteral("a#b"), std::nullopt, true },
        { QStringLiteral("a;b"), std::nullopt, true },
        { QStringLiteral("a&b"), std::nullopt, true },
        { QStringLiteral("korvinet"), std::nullopt, false },
        { QStringLiteral("a#b"), QString(), false },
        { QStringLiteral("a#b"), QStringLiteral("[x]"), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.appId.toStdString() + " / " + c.filter.value_or("(absent)").toStdString());
        closeDialogs();
        for (FakeHost *host : fake.hosts())
            host->clearRequests();
        ConfigConsts::resetForTests();
        if (c.filter)
            ConfigConsts::set(QStringLiteral("invalid_input_regex"), *c.filter);
        DeveloperPageState &state = makePanel();
        state.setServerText(fake.hosts().at(1)->httpBase());
        state.setAppIdText(c.appId);
        waitOrThrow(state.changeServerTask(), std::chrono::seconds(10));
        EXPECT_FALSE(state.busy());
        if (c.refused) {
            EXPECT_EQ(pings(), 0);
            ASSERT_TRUE(waitForPopup(en(QStringLiteral("brain_app_invalid"))));
            EXPECT_EQ(popupTitled(en(QStringLiteral("brain_app_invalid")))->message(),
                en(QStringLiteral("invalid_character")));
        } else {
            EXPECT_GT(pings(), 0);
            EXPECT_EQ(popupTitled(en(QStringLiteral("brain_app_invalid"))), nullptr);
        }
        ASSERT_TRUE(waitUntil([&state] { return !state.busy(); }, 10000));
        settle(50);
    }
}

TEST_F(DeveloperPageFixture, AHostThatAnswersWithMarkBecomesCurrentAndIsSaved)
{
    const QString host = fake.hosts().at(1)->httpBase();
    DeveloperPageState &state = makePanel();
    state.setServerText(QStringLiteral("  ") + host + QStringLiteral(" "));
    waitOrThrow(state.changeServerTask(), std::chrono::seconds(10));
    EXPECT_EQ(currentApiHost(), host);
    EXPECT_EQ(setting(QStringLiteral("host")), host);
    EXPECT_TRUE(appContextReady());
    // The reload that the answer started reaches the new host.
    ASSERT_TRUE(waitUntil(
        [this] {
            return !fake.hosts().at(1)->requestsTo(QStringLiteral("/api/v3/configurations")).isEmpty();
        },
        5000));
    EXPECT_TRUE(waitForPopup(en(QStringLiteral("brain_change_success_title"))));
}

TEST_F(DeveloperPageFixture, AHostThatAnswersWithoutMarkChangesNothing)
{
    FakeHost *impostor = fake.addHost();
    impostor->handle(QStringLiteral("/api/v3/ping"), [](const FakeRequest &) {
        return FakeReply::ok({ { QStringLiteral("hello"), 1 } });
    });
    const QString before = currentApiHost();
    DeveloperPageState &state = makePanel();
    state.setServerText(impostor->httpBase());
    waitOrThrow(state.changeServerTask(), std::chrono::seconds(10));
    settle(100);
    EXPECT_EQ(impostor->requestsTo(QStringLiteral("/api/v3/ping")).size(), 1);
    EXPECT_EQ(currentApiHost(), before);
    EXPECT_FALSE(setting(QStringLiteral("host")).has_value());
    EXPECT_EQ(configRequests(), 0);
    EXPECT_FALSE(state.busy());
}

TEST_F(DeveloperPageFixture, AHostThatFailsShowsTheProbeMessage)
{
    FakeHost *broken = fake.addHost();
    broken->handle(QStringLiteral("/api/v3/ping"),
        [](const FakeRequest &) { return FakeReply::fail(QStringLiteral("maintenance"), 503); });
    DeveloperPageState &state = makePanel();
    state.setServerText(broken->httpBase());
    waitOrThrow(state.changeServerTask(), std::chrono::seconds(10));
    ASSERT_TRUE(waitForPopup(en(QStringLiteral("brain_change_failed_title"))))
        << dialogKinds().join(',').toStdString();
    EXPECT_FALSE(popupTitled(en(QStringLiteral("brain_change_failed_title")))->message().isEmpty());
    EXPECT_EQ(configRequests(), 0);
}

TEST_F(DeveloperPageFixture, AnEmptyServerFieldRunsDiscoveryAndForgetsTheStoredHost)
{
    waitOrThrow(prefs->setString(QStringLiteral("host"), QStringLiteral("http://127.0.0.1:1")));
    setCurrentHost(QStringLiteral("http://127.0.0.1:1"));
    DeveloperPageState &state = makePanel();
    state.setServerText(QString());
    waitOrThrow(state.changeServerTask(), std::chrono::seconds(15));
    EXPECT_FALSE(state.busy());
    const QStringList fakes { fake.hosts().at(0)->httpBase(), fake.hosts().at(1)->httpBase() };
    EXPECT_TRUE(fakes.contains(currentApiHost())) << currentApiHost().toStdString();
    EXPECT_EQ(state.serverText(), currentApiHost());
    EXPECT_FALSE(setting(QStringLiteral("host")).has_value());
    EXPECT_TRUE(waitUntil([this] { return configRequests() > 0; }, 5000));
}

TEST_F(DeveloperPageFixture, PendingProbesKeepTheRepaintGoingAndItStopsByItself)
{
    const QDateTime start = QDateTime::currentDateTime();
    probeResults().set(QStringLiteral("http://a.test"), ProbeRecord { start, 0, 0, QStringLiteral("http") });
    DeveloperPageState &state = makePanel();
    EXPECT_TRUE(state.repaintRunning());
    QVariantMap row = state.probeRows().constFirst().toMap();
    EXPECT_EQ(row.value("duration").toString(), QString());
    EXPECT_EQ(row.value("status").toInt(), 0);
    ASSERT_EQ(state.activeHostRows().size(), 2);
    EXPECT_FALSE(state.activeHostRows().constFirst().toMap().value("spinning").toBool());
    settle(80);
    EXPECT_TRUE(state.repaintRunning());

    probeResults().set(QStringLiteral("http://a.test"), ProbeRecord { start, 42, 1, QStringLiteral("http") });
    ASSERT_TRUE(waitUntil([&state] { return !state.repaintRunning(); }, 1000));
    row = state.probeRows().constFirst().toMap();
    EXPECT_EQ(row.value("duration").toString(), QStringLiteral("42ms"));

    // A repaint with nothing pending leaves it off; a new pending probe restarts it.
    state.repaint();
    EXPECT_FALSE(state.repaintRunning());
    probeResults().set(QStringLiteral("http://b.test"), ProbeRecord { start, 0, 0, QStringLiteral("http") });
    state.repaint();
    EXPECT_TRUE(state.repaintRunning());
}

TEST_F(DeveloperPageFixture, AProbeRowSpinsWhileItsProbeRuns)
{
    FakeHost *slow = fake.hosts().at(1);
    slow->addFault(FakeFault::delay(300).onPath(QStringLiteral("/api/v3/ping")));
    activeHosts() = QStringList { slow->httpBase() };
    DeveloperPageState &state = makePanel();
    state.probeRowHost(slow->httpBase());
    ASSERT_TRUE(waitUntil(
        [&state] { return state.activeHostRows().constFirst().toMap().value("spinning").toBool(); }, 1000));
    EXPECT_TRUE(state.repaintRunning());
    ASSERT_TRUE(waitUntil(
        [&state] { return !state.activeHostRows().constFirst().toMap().value("spinning").toBool(); }, 5000));
    EXPECT_TRUE(waitUntil([&state] { return !state.repaintRunning(); }, 1000));
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

TEST_F(DeveloperPageFixture, TheNeedleFormWithoutUrlSaysTheUrlIsRequired)
{
    DeveloperPageState &state = makePanel();
    state.setNeedleUrlText(QStringLiteral("   "));
    waitOrThrow(state.testNeedleTask(std::nullopt));
    EXPECT_FALSE(state.needleBusy());
    EXPECT_FALSE(state.busy());
    ASSERT_TRUE(waitForPopup(QStringLiteral("Needle Test Failed"))) << dialogKinds().join(',').toStdString();
    EXPECT_EQ(
        popupTitled(QStringLiteral("Needle Test Failed"))->message(), QStringLiteral("Url is required"));
}

TEST_F(DeveloperPageFixture, TheNeedleFormListsTheHostsOfTheFallbackPage)
{
    const QStringList published { QStringLiteral("http://127.0.0.1:9"),
        QStringLiteral("tcp://127.0.0.1:10") };
    FakeHost *page = fake.hosts().at(1);
    page->handle(QStringLiteral("/needle.html"), [published](const FakeRequest &) {
        return FakeReply::text(FallbackPageMaker::pageWithBlocks({ published }).toUtf8(), 200, "text/html");
    });
    DeveloperPageState &state = makePanel();
    const QString url = page->httpBase() + QStringLiteral("/needle.html");
    state.setNeedleUrlText(url);
    QCoro::Task<> test = state.testNeedleTask(std::nullopt);
    EXPECT_TRUE(state.needleBusy());
    EXPECT_TRUE(state.busy());
    // The button ignores taps while its test runs.
    waitOrThrow(state.testNeedleTask(std::nullopt));
    waitOrThrow(std::move(test), std::chrono::seconds(5));
    EXPECT_FALSE(state.needleBusy());
    ASSERT_TRUE(waitUntil([this] { return dialogKinds() == QStringList { "NeedleHostsDialogState" }; }, 3000))
        << dialogKinds().join(',').toStdString();
    auto *shown = qobject_cast<NeedleHostsDialogState *>(dialogs().constFirst());
    EXPECT_EQ(shown->url(), url);
    EXPECT_EQ(shown->hosts(), published);
    EXPECT_EQ(page->requestsTo(QStringLiteral("/needle.html")).size(), 1);

    // A row's test marks the URL under test while its page is read.
    closeDialogs();
    QCoro::Task<> row = state.testNeedleTask(url);
    EXPECT_TRUE(state.urlsUnderTest().contains(url));
    EXPECT_FALSE(state.needleBusy());
    waitOrThrow(std::move(row), std::chrono::seconds(5));
    EXPECT_TRUE(state.urlsUnderTest().isEmpty());
}

TEST_F(DeveloperPageFixture, DialogsStayClosedOnceThePanelIsNotShown)
{
    DeveloperPageState &state = makePanel();
    state.setShown(false);
    state.setNeedleUrlText(QString());
    waitOrThrow(state.testNeedleTask(std::nullopt));
    state.showBrainFailure(QStringLiteral("brain_app_invalid"));
    settle(50);
    EXPECT_TRUE(dialogs().isEmpty()) << dialogKinds().join(',').toStdString();
}

TEST_F(DeveloperPageFixture, AllFailedDiscoveryShowsOneParagraphPerFailure)
{
    DeveloperPageState &state = makePanel();
    state.showBrainFailure(QString(),
        { QJsonObject { { "error", QJsonObject { { "message", "first" } } } },
            QJsonObject { { "host", "x" } } });
    ASSERT_TRUE(waitForPopup(en(QStringLiteral("brain_change_failed_title"))));
    auto *popup = popupTitled(en(QStringLiteral("brain_change_failed_title")));
    EXPECT_EQ(popup->extraParagraphs(), QStringList({ "first", "" }));
}

TEST_F(DeveloperPageFixture, ThePopTestKeepsOnlyTheFirstRouteOfEachNavigator)
{
    routerReady().complete();
    Router *router = root->router();
    router->goNamed(QStringLiteral("home"));
    router->push(QStringLiteral("/setting"));
    router->push(QStringLiteral("/about"));
    settle(20);
    ASSERT_GE(router->shellNavigator()->depth(), 3);
    router->popUntil(popRoutePredicate);
    EXPECT_EQ(router->shellNavigator()->depth(), 1);
    EXPECT_EQ(router->rootNavigator()->depth(), 1);
}

TEST(DeveloperPageSourceText, NamesTheSourceTimeAndAge)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00"), Qt::ISODate);
    const struct
    {
        QString source;
        std::optional<QDateTime> at;
        QString expected;
    } rows[] = {
        { QString(), std::nullopt, QString() },
        { QStringLiteral("stun"), std::nullopt, QStringLiteral("stun") },
        { QStringLiteral("stun"), now.addSecs(-30), QStringLiteral("(30s ago)") },
        { QStringLiteral("web"), now.addSecs(-90), QStringLiteral("(1m ago)") },
        { QStringLiteral("web"), now.addSecs(-2 * 3600 - 5), QStringLiteral("(2h ago)") },
        { QStringLiteral("cache"), now.addDays(-3), QStringLiteral("(3d ago)") },
    };
    for (const auto &row : rows) {
        const QString text = DeveloperPageState::sourceText(row.source, row.at, now);
        if (!row.at) {
            EXPECT_EQ(text, row.expected);
            continue;
        }
        EXPECT_TRUE(text.startsWith(row.source + QStringLiteral(" · ")
            + row.at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(row.expected)) << text.toStdString();
    }
}
