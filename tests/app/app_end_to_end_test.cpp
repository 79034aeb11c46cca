/*
 * Runs the whole client in two ways: as a separate process on temporary folders, judged by its
 * log, exit code and files, and inside the test process against a fake service, judged by models,
 * router and visible items. The first kind polls the log for markers. In the second, a shell is
 * started, consent is given, and the test then drives items found by object name and waits for the
 * state to follow. Those tests run once per API route, and the requests the fake hosts recorded
 * are checked afterwards. Fake stores, brand values and language are reached through statics, so
 * they are shared between tests.
 */
#include "account/user_model.h"
#include "api/api_host_state.h"
#include "api/server_discovery.h"
#include "app/app_root.h"
#include "app/app_shell.h"
#include "app/start_up.h"
#include "connection/node_model.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "connection/vpn_model.h"
#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "content/pages/top_sites_panel_state.h"
#include "content/pages/web_page_state.h"
#include "content/tour_service.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/builtin_config.h"
#include "platform/router.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "platform/url_launcher.h"
#include "platform/web_engine_sandbox.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/consent_dialog_state.h"
#include "shell/page/tour_overlay_state.h"
#include "shell/pages/home_connect_flow.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/open_route.h"
#include "shell/theme/brand_theme.h"
#include "store/pages/payment_method_picker_state.h"
#include "store/pages/payment_page_state.h"
#include "store/pages/store_page_state.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/fake_service/demo_world.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/reward_store.h"
#include "tests/fake_service/verification_store.h"
#include "tests/fake_service/web_contents_endpoints.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/qml_harness.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <QTest>
#include <QThread>
#include <QUrlQuery>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <ostream>

#include <memory>

#include "tests/app/startup_log_order.h"
#include "tests/support/file_modes.h"
#include <QImage>

#include <gtest/gtest.h>

namespace {
// The real program, with every folder it might touch inside a temporary one.
class RealBinary : public ::testing::Test
{
protected:
    // Prepares the child but does not start it: the tests still set its arguments, and the app
    // link test also adds files and changes the environment before calling start.
    void SetUp() override
    {
        // An invalid QTemporaryDir hands out empty paths, so HOME and the XDG variables below
        // would no longer point into a folder of this test. The fatal assertion stops before one
        // of them is used.
        ASSERT_TRUE(m_home.isValid());
        // The child inherits the usual umask, not whatever the runner has.
        m_umask = std::make_unique<ScopedUmask>(022);
        // Starts from the runner's environment, so entries such as library search paths still
        // reach the child, and then replaces the ones that decide where files go.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The folders are made ahead of the start because the variables below point at them; a
        // TMPDIR that does not exist would make temporary files fail to open.
        for (const char *name : { "data", "config", "cache", "state", "runtime", "tmp" })
            QDir(m_home.path()).mkpath(QString::fromLatin1(name));
        // The XDG rules ask for a runtime folder that belongs to its owner alone, mode 0700. Made
        // under mask 022 it would be 0755, that is 0777 without the two write bits for group and
        // others.
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), m_home.filePath(QStringLiteral("tmp")));
        // The offscreen platform plugin renders without a display server, so the child can open
        // its window on a machine that has none.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Replaces a value the runner's own environment may carry. The app link test later puts
        // the path of the fake service's configuration here.
        env.insert(QStringLiteral("KORVINET_CONFIG"), QString());
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(KORV_BINARY_DIR "/korvinet"));
    }
    // Runs after a fatal failure in the body too, so a child that is still up is stopped here,
    // before m_home removes the folders it writes to. kill ends it without a regular shutdown, and
    // the wait lets it go, for five seconds at most.
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString logPath() const { return m_home.filePath(QStringLiteral("data/korvinet/logs.txt")); }
    // Reads the whole file anew on each call, so it can be polled while the child is writing. A
    // file that cannot be opened, for example because the child has not made it yet, reads as an
    // empty string, and the pollers simply go round again.
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Holds the mask for as long as the fixture lives, since a child takes over the mask its
    // parent has at the start. With 022, a file asked for as 0666 comes out as 0644 and is
    // readable by others, so private modes have to be set by the program itself.
    std::unique_ptr<ScopedUmask> m_umask;
    // Declared before m_process and therefore destroyed after it: the process object is gone by
    // the time the folder tree is deleted.
    QTemporaryDir m_home;
    QProcess m_process;
};
} // namespace

// Starts the child with a language option, polls its log until the last marker shows, and then
// judges the text and the files left in the temporary folders while the child is still running.
TEST_F(RealBinary, StartsUpAndWritesTheStartUpMarkersToItsLog)
{
    m_process.setArguments({ QStringLiteral("--lang=zh_hans") });
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    // Three things end the wait: the marker, sixty seconds, or a child that has stopped. The last
    // one makes a crash at start-up fail within moments and not after the full minute.
    while (!log().contains(QStringLiteral("r()e")) && timer.elapsed() < 60000
        && m_process.state() == QProcess::Running)
        QThread::msleep(50);
    // Read once more after the loop, because the child may have written between the last poll and
    // its end. The checks below share this one text, so they judge the same moment.
    const QString written = log();
    ASSERT_TRUE(written.contains(QStringLiteral("r()e")))
        << written.toStdString() << m_process.readAllStandardError().toStdString();
    expectStartupStagesInOrder(written);
    for (const char *marker : { "ir PI", "ir NRA" })
        EXPECT_TRUE(written.contains(QString::fromLatin1(marker))) << marker;
    // A child that wrote the marker and then went down would pass the text checks above; this one
    // catches it.
    EXPECT_EQ(m_process.state(), QProcess::Running) << "it keeps running once mounted";

    // What it made in its data, config and cache folders is its user's alone.
    for (const char *root : { "data", "config", "cache" })
        EXPECT_EQ(looseModes(m_home.filePath(QString::fromLatin1(root)), false), "") << root;
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(QStringLiteral("config/korvinet/prefs.json"))));
}

// App links reach the running window through a second start, as the
// desktop's handler hands them over: a page opens, and the same link again
// goes home first and back to the page.
TEST_F(RealBinary, AppLinksFromASecondStartOpenPagesInTheRunningWindow)
{
    // Consent was given at an earlier start, so start-up goes on to home.
    QDir(m_home.path()).mkpath(QStringLiteral("config/korvinet"));
    QFile prefs(m_home.filePath(QStringLiteral("config/korvinet/prefs.json")));
    // Opening for writing does not create parent folders, which is why the config folder is made
    // first. SetUp made only its parent.
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"privacyPolicyAgreed": true})");
    // Closing flushes the buffered text to disk. The child reads the file at its start, so this
    // has to come before m_process is started.
    prefs.close();
    // The local fake service stands in for the servers, on loopback.
    QProcess fake;
    const QString config = m_home.filePath(QStringLiteral("fake-config.json"));
    fake.start(QStringLiteral(KORV_BINARY_DIR "/tests/fake_service/korvinet-fake-service"),
        { QStringLiteral("--config-out"), config });
    ASSERT_TRUE(fake.waitForStarted(10000));
    QElapsedTimer written;
    written.start();
    // A fresh QFileInfo is made on each round because one object may keep the size it read first.
    // A file that does not exist yet counts as size 0, so a single test covers both missing and
    // empty.
    while (QFileInfo(config).size() == 0 && written.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_GT(QFileInfo(config).size(), 0);
    // A notification service answers, so no notice holds start-up on "/init".
    const std::unique_ptr<NotificationBusThread> notifications = NotificationBusThread::start();
    ASSERT_TRUE(notifications) << PrivateSessionBus::lastError().toStdString();
    // processEnvironment returns a copy, so the two entries take effect once it is set back below,
    // and that has to happen before start.
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(QStringLiteral("KORVINET_CONFIG"), config);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), notifications->address());
    m_process.setProcessEnvironment(env);
    // A guard and not a plain call at the end, since a failed ASSERT returns from the middle of
    // the test. It is declared after the process it refers to and so runs before that object is
    // destroyed.
    const auto stopFake = qScopeGuard([&fake] {
        fake.kill();
        fake.waitForFinished(5000);
    });
    m_process.setArguments({ QStringLiteral("--lang=en") });
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted(10000));
    // Returns the position of the first match at or after "from", or -1 when a minute has passed
    // or the child has stopped. Feeding the position found by one call into the next is how the
    // test proves order: a match from earlier in the log cannot satisfy a later step.
    const auto waitForLog = [this](const QString &text, int from = 0) {
        QElapsedTimer timer;
        timer.start();
        while (log().indexOf(text, from) < 0 && timer.elapsed() < 60000
            && m_process.state() == QProcess::Running)
            QThread::msleep(50);
        return log().indexOf(text, from);
    };
    // Runs a second copy of the program to its end. It gets the environment of the first, and with
    // it the same folders and session bus, so both copies look in the same places. It must leave
    // by itself within twenty seconds with code 0.
    const auto handOver = [this](const QStringList &arguments) {
        QProcess second;
        second.setProcessEnvironment(m_process.processEnvironment());
        second.start(QStringLiteral(KORV_BINARY_DIR "/korvinet"), arguments);
        EXPECT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitCode(), 0);
    };
    QElapsedTimer settled;
    settled.start();
    // The line break belongs to the text looked for: "Pg /" alone would also match the line of a
    // deeper page such as "Pg /faq".
    while (!log().contains(QStringLiteral("Pg /\n")) && settled.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_TRUE(log().contains(QStringLiteral("Pg /\n"))) << log().toStdString();

    handOver({ QStringLiteral("korvinet://open/faq?title=Help") });
    const int faq = waitForLog(QStringLiteral("Pg /faq"));
    ASSERT_GE(faq, 0) << log().toStdString();
    handOver({ QStringLiteral("korvinet://open/faq") });
    // The search starts at the place where the page line was found, so the home line written
    // during start-up does not count. Since "Pg /faq" begins at that place, the first possible
    // match is a home line written after it.
    const int home = waitForLog(QStringLiteral("Pg /\n"), faq);
    ASSERT_GE(home, 0) << log().toStdString();
    // The first page line lies before "home", so a hit here has to be a second one: the same link
    // led to home and then back to the page.
    EXPECT_GE(waitForLog(QStringLiteral("Pg /faq"), home), 0) << log().toStdString();
    EXPECT_EQ(m_process.state(), QProcess::Running);

    // A plain second start (options only) opens no second client: it wakes
    // this one, which comes to the front, and leaves.
    const int before = log().size();
    QElapsedTimer plain;
    plain.start();
    handOver({ QStringLiteral("--lang=en") });
    // Tighter than the twenty seconds handOver allows, so a second start that leaves late is told
    // apart from one that does not leave.
    EXPECT_LT(plain.elapsed(), 10000);
    // Searching from the log length taken before the second start leaves out what was written
    // earlier. Length and search position both count characters of the same decoded string, so
    // they fit together.
    EXPECT_GE(waitForLog(QStringLiteral("Window to front"), before), 0) << log().toStdString();
    // Checked after the wait above, when the running window has already reacted. Both copies have
    // the same data folder, so a full start of the second would add its marker to this log.
    EXPECT_EQ(log().indexOf(QStringLiteral("r()e"), before), -1) << "the second start started up itself";
    EXPECT_EQ(m_process.state(), QProcess::Running);
}

// The child is expected to end by itself, so the test waits for its end and does not poll a log.
// The missing log file is the proof that it left before start-up reached the point of writing one.
TEST_F(RealBinary, UninstallDriverExitsAtOnceWithoutStartingUp)
{
    m_process.setArguments({ QStringLiteral("--lang=zh_hans"), QStringLiteral("--uninstallDriver") });
    m_process.start();
    ASSERT_TRUE(m_process.waitForFinished(20000));
    // Looked at together with the code, because an exit code says nothing useful about a process
    // that crashed.
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(logPath()));
}

namespace {
// Searches the item tree depth first, parent before children, and returns the first visible item
// with the name, or null. A null root is allowed, so a caller may pass a window without content.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    // isVisible is false as soon as a parent is hidden, so an item of the same name on a covered
    // page that is hidden gets passed over in favour of the one on show. It says nothing about the
    // position: an item scrolled out of the window is still found.
    if (root->objectName() == name && root->isVisible())
        return root;
    // Runs for a root that has the name but is hidden as well, because the test above demands
    // both.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// How the app reaches the API: the HTTP hosts, or only the TCP host, which
// the client moves to after its first time-out; every journey runs both ways.
enum class ApiRoute { Http, Tcp };
// GoogleTest finds this overload through the namespace of ApiRoute and uses it when it prints the
// parameter; without it a failure would show a bare value.
void PrintTo(ApiRoute route, std::ostream *out)
{
    *out << (route == ApiRoute::Http ? "Http" : "Tcp");
}

// The app started in this process against the fake service, with the
// simulated tunnel asked for, as ./run starts it.
class Journey : public ::testing::TestWithParam<ApiRoute>
{
protected:
    // Starts the app, agrees to the consent dialog and lands home.
    void startAndAgree(AppShell &shell, AppRootState *&root)
    {
        // Leaves the result in "root" because a function that uses ASSERT has to return void. A
        // failed ASSERT ends just this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a null root.
        m_graph.startUp(shell);
        ASSERT_EQ(shell.mountedType(), QStringLiteral("AppRoot"));
        root = AppRootState::current();
        ASSERT_NE(root, nullptr);
        // Looks through the open dialogs again on each call and keeps no pointer, as a dialog can
        // go away while the event loop runs. An entry of another type, or one without a state,
        // fails the cast and is skipped.
        auto consent = [root]() -> ConsentDialogState * {
            for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
                if (auto *state
                    = qobject_cast<ConsentDialogState *>(entry->property("state").value<QObject *>()))
                    return state;
            }
            return nullptr;
        };
        // The lookup is repeated after the wait to get the pointer that confirm is called on.
        // Reaching "/" below is the sign that the consent was taken and start-up went on.
        ASSERT_TRUE(waitUntil([&] { return consent() != nullptr; }, 20000));
        consent()->confirm();
        ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 10000));
        // The fake's configuration carries a home notice, which greets a
        // first start; it is closed with its close icon, which opens nothing.
        ASSERT_TRUE(waitUntil([&] { return homePopup(root) != nullptr; }, 10000));
        // The tests depend on this notice being gone: an open dialog would lie over the home page
        // they click on, and it would turn up in their own searches of the dialog list.
        homePopup(root)->closeWithoutValue();
        ASSERT_TRUE(waitUntil([&] { return homePopup(root) == nullptr; }, 5000));
    }
    // Finds the notice by its translated title, since other dialogs use the same state class. The
    // title is looked up on each call, so it follows the language that is set at that moment. Null
    // means that no such dialog is open.
    static PopupDialogState *homePopup(AppRootState *root)
    {
        const QString title = LocaleModel::instance().translate(QStringLiteral("notice_home_title"));
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            auto *state = qobject_cast<PopupDialogState *>(entry->property("state").value<QObject *>());
            if (state && state->property("title").toString() == title)
                return state;
        }
        return nullptr;
    }

    // Prepares the engine, the window and the route, while the app itself is started later by the
    // test body through startAndAgree. Tests can therefore still change brand values, faults or
    // served tours before start-up sees them.
    void SetUp() override
    {
        // The QML modules compiled into the program live under this resource path, and the engine
        // has to know it before it loads the first of them.
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(AppShell::kWindowSize);
        m_window.show();
        if (GetParam() == ApiRoute::Tcp) {
            // The TCP host is the only one that answers: every API request goes over it.
            QJsonArray tcpHosts;
            // The TCP address of each fake host goes into the list, so the client has the same set
            // of hosts as in the HTTP run and differs just in how it reaches them.
            for (const FakeHost *host : m_fake.hosts())
                tcpHosts.append(host->tcpBase());
            // This is a reference into the graph's boundaries, so the two inserts change what
            // startUp works with. A copy would leave the TCP run on the normal hosts.
            QJsonObject &overrides = m_graph.boundaries().configOverrides;
            overrides.insert(QStringLiteral("default_hub_hosts"), tcpHosts);
            overrides.insert(
                QStringLiteral("channel_default_hubs"), QJsonObject { { QStringLiteral("seo"), tcpHosts } });
        }
    }
    // In the TCP run, no API request went over HTTP.
    void expectApiOverTheRouteAsked()
    {
        // The HTTP run has no rule to check here. The TCP run is the one that must show that
        // requests did not slip over to the other transport.
        if (GetParam() != ApiRoute::Tcp)
            return;
        qsizetype overTcp = 0;
        for (const FakeHost *host : m_fake.hosts()) {
            for (const FakeRequest &r : host->requests()) {
                if (r.transport == QLatin1String("tcp")) {
                    ++overTcp;
                    continue;
                }
                // The rule covers the two API prefixes and nothing else. Web links, the internet
                // check and the pages of the embedded view are fetched over HTTP in the TCP run as
                // well, and a path such as "/web/start" passes.
                EXPECT_FALSE(
                    r.path.startsWith(QLatin1String("/api/")) || r.path.startsWith(QLatin1String("/light/")))
                    << r.transport.toStdString() << ' ' << r.path.toStdString();
            }
        }
        // Without a lower bound, a run in which the app sent no request would pass the loop above
        // unnoticed.
        EXPECT_GT(overTcp, 0);
    }
    // By now the shell and the other locals of the test are gone, but the members are still alive,
    // so the hosts can be asked for what they recorded. It also runs after a test that stopped at
    // a fatal failure.
    void TearDown() override { expectApiOverTheRouteAsked(); }

    // First: the engine and the window go before the graph is torn down.
    TestAppGraph m_graph;
    // Bound to an object owned by m_graph. Members are initialised in the order they are declared,
    // so this has to stay below m_graph.
    FakeService &m_fake = m_graph.fake();
    // Declared before the window, so the window with its items is destroyed first and the engine
    // after it. A shell that points to both is a local of the test and is gone before either.
    QQmlEngine m_engine;
    QQuickWindow m_window;
};
} // namespace

// The demo world of ./run: its notice names working logins; alice signs in
// through the sign-in page and connects; its web links and internet check
// answer on ports of its own; a saved state brings the sign-in back.
TEST_P(Journey, TheDemoWorldsLoginSignsInConnectsAndIsKeptForTheNextRun)
{
    // Fills the fake service before the app starts, so that accounts, links and the check address
    // are in place when the first configuration is fetched.
    DemoWorld::setUp(m_fake);
    const QString notice = DemoWorld::notice(m_fake);
    EXPECT_TRUE(notice.contains(QStringLiteral("alice / alice-pass"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("bob   / bob-pass"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QLatin1String(DemoWorld::kVerificationCode))) << notice.toStdString();
    EXPECT_LE(notice.count(QLatin1Char('\n')), 14) << "one short block";
    // One id per account: none overwrote another.
    QSet<QString> uids;
    // Going through the accounts with a set finds a repeated id: the second account with the same
    // uid fails the contains check. The lower bound after the loop keeps an empty store from
    // passing.
    for (const FakeAccount &account : FakeAccountStore::instance().accounts()) {
        EXPECT_FALSE(uids.contains(account.uid)) << account.uid.toStdString();
        uids.insert(account.uid);
    }
    EXPECT_GE(uids.size(), 3);
    // The links and the internet check lead to something that listens.
    const QJsonObject served
        = FakeRemoteConfig::reply(QStringLiteral("en"), false).value(QStringLiteral("config")).toObject();
    const QString internetCheck
        = QJsonDocument::fromJson(served.value(QStringLiteral("internet_test_status")).toString().toUtf8())
              .object()
              .value(QStringLiteral("domains"))
              .toArray()
              .first()
              .toString();
    EXPECT_TRUE(internetCheck.startsWith(QStringLiteral("http://127.0.0.1:"))) << internetCheck.toStdString();
    EXPECT_FALSE(internetCheck.contains(QStringLiteral(":9461")))
        << "a fixed port collides with a second fake";
    EXPECT_EQ(served.value(QStringLiteral("faq_link")).toString(), fakeWebLink(QStringLiteral("/faq")));
    QNetworkAccessManager web;
    // Fetches a link and returns its HTTP status. When nothing answers within five seconds, or the
    // connection fails, the attribute is not set and converts to 0, which matches neither of the
    // expected codes 200 and 204.
    const auto answers = [&web](const QString &link) {
        std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(QUrl(link))));
        waitUntil([&] { return reply->isFinished(); }, 5000);
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(answers(fakeWebLink(QStringLiteral("/faq"))), 200)
        << fakeWebLink(QStringLiteral("/faq")).toStdString();
    EXPECT_EQ(answers(internetCheck), 204);
    EXPECT_TRUE(fakeWebLink(QString()).startsWith(m_fake.hosts().first()->httpBase()));

    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    SimulatedTunnelHost *tunnel = SimulatedTunnelHost::appHost();
    ASSERT_NE(tunnel, nullptr);
    VpnModel &vpn = ServiceRegistry::instance().get<VpnModel>();
    // Polls the tunnel state each millisecond in place of the model's normal interval, so a change
    // of state shows up quickly and the waits below stay short.
    VpnModel::Timing fast;
    fast.statusPollInterval = std::chrono::milliseconds(1);
    vpn.setTiming(fast);

    openRoute(QStringLiteral("login"), rootRouteContext());
    QQuickItem *accountBox = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (accountBox = findItem(m_window.contentItem(), QStringLiteral("email_field"))); },
        5000));
    QQuickItem *passwordBox = findItem(m_window.contentItem(), QStringLiteral("password_field"));
    ASSERT_NE(passwordBox, nullptr);
    settle(100);
    // The named item is a wrapper; its "field" property leads to the inner item that takes the
    // text. Key events go to the window and from there to the item with active focus, so the focus
    // has to be set before the keys are sent.
    for (const auto &[box, text] : { std::pair { accountBox, QStringLiteral("alice") },
             std::pair { passwordBox, QStringLiteral("alice-pass") } }) {
        auto *field = box->property("field").value<QQuickItem *>();
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        // Cleared first because a form may come up with a remembered account name, and typed
        // letters would then be added to it.
        field->setProperty("text", QString());
        // One key click per letter takes the same path as real typing. toLatin1 turns a character
        // outside Latin-1 into 0, so the texts used here have to stay within that range.
        for (const QChar c : text)
            QTest::keyClick(&m_window, c.toLatin1());
    }
    QQuickItem *login = findItem(m_window.contentItem(), QStringLiteral("login_button"));
    ASSERT_NE(login, nullptr);
    // The click position is given in window coordinates, while the button knows its own.
    // mapToScene converts its centre, which works because the scene of a QQuickWindow starts at
    // the window's top left corner.
    QTest::mouseClick(&m_window, Qt::LeftButton, {},
        login->mapToScene(QPointF(login->width() / 2, login->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return root->userModel()->isSignedIn(); }, 20000));
    EXPECT_EQ(root->userModel()->userKind(), QStringLiteral("vip"));
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 10000));

    // The fake's nodes are not reachable from here: the choice is made for the user.
    settle(300);
    // The selection must fit the account: type "vip" goes with the kind checked above, whereas the
    // test with a directly made user picks a "free" node.
    NodeSelection selection;
    selection.type = QStringLiteral("vip");
    selection.region = QStringLiteral("jp");
    selection.selected = std::make_shared<Node>(Node::fromJson(QJsonObject { { "ip", "127.0.0.1" },
        { "port", "8443" }, { "type", "vip" }, { "name", "jp-1" }, { "host", "node.korvinet.test" } }));
    root->nodeModel()->selection = selection;
    QQuickItem *button = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (button = findItem(m_window.contentItem(), QStringLiteral("homeConnectButton"))); },
        5000));
    // Emits the button's signal by name, so the result does not depend on where the button lies or
    // on something covering it.
    QMetaObject::invokeMethod(button, "clicked");
    // Waits for both conditions because the tunnel can be up while the toggle is still finishing;
    // the button being enabled again shows that the control is ready for the next press.
    ASSERT_TRUE(waitUntil([&] { return vpn.connected() && button->isEnabled(); }, 20000))
        << tunnel->calledMethods().join(',').toStdString();
    EXPECT_TRUE(tunnel->isUp());

    // Kept for the next run: the token comes back, no password is written.
    const QString path = QDir(m_graph.folder()).filePath(QStringLiteral("demo-state.json"));
    DemoStateFile state(path, m_fake);
    ASSERT_TRUE(state.save());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The bytes on disk are searched, and not the loaded state, because the point is what someone
    // reading the file could see.
    EXPECT_FALSE(saved.readAll().contains("alice-pass"));
    const QString token = root->userModel()->user()->token;
    // Emptying the store, and checking that the token is now unknown, makes the next step mean
    // something: when the token is found again, it can have come from the file alone.
    FakeAccountStore::reset();
    EXPECT_FALSE(FakeAccountStore::instance().tokenByText(token));
    // A new object reads the file, as the next run would; nothing remembered by the one that saved
    // it can help.
    ASSERT_TRUE(DemoStateFile(path, m_fake).load());
    ASSERT_TRUE(FakeAccountStore::instance().tokenByText(token));
    EXPECT_EQ(FakeAccountStore::instance().tokenByText(token)->uid, QStringLiteral("10001"));

    // Puts the crash screen in place of the app while the shell, the window and the services are
    // still there, so the pages are not left to the destructors. The short settle after it leaves
    // time for work that the change puts off.
    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// First start in split routing (the service's default): the home control
// connects through the simulated tunnel, which has the routing flag and
// the rules by then, and the next press disconnects.
TEST_P(Journey, TheHomeControlConnectsAndDisconnectsWithTheRulesInTheTunnel)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    SimulatedTunnelHost *tunnel = SimulatedTunnelHost::appHost();
    ASSERT_NE(tunnel, nullptr);
    VpnModel &vpn = ServiceRegistry::instance().get<VpnModel>();
    VpnModel::Timing fast;
    fast.statusPollInterval = std::chrono::milliseconds(1);
    vpn.setTiming(fast);
    EXPECT_FALSE(vpn.isGlobalMode()) << "the service's default routing mode";

    // The start-up node load (after its address look-up) settles first, so it
    // cannot replace the choice made below.
    const auto nodeListRequests = [this] {
        // Adds up the requests over all the fake hosts, since the client may ask any of them. The
        // count tells that the load has begun; the settle after the wait leaves time for the
        // answer to be taken in.
        qsizetype count = 0;
        for (FakeHost *host : m_fake.hosts())
            count += host->requestsTo(QStringLiteral("/api/v3/node/get")).size();
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return nodeListRequests() >= 1; }, 10000));
    settle(300);
    // The fake's nodes are not reachable from here: the choice is made for the user.
    NodeSelection selection;
    selection.type = QStringLiteral("free");
    selection.region = QStringLiteral("jp");
    selection.selected = std::make_shared<Node>(Node::fromJson(QJsonObject { { "ip", "127.0.0.1" },
        { "port", "8443" }, { "type", "free" }, { "name", "jp-1" }, { "host", "node.korvinet.test" } }));
    root->nodeModel()->selection = selection;
    // Sign-in has no page yet: a signed-in user with plan time is set up directly.
    FakeAccount account;
    account.uid = QStringLiteral("7");
    account.name = QStringLiteral("alice");
    account.end = QStringLiteral("2099-01-01 00:00:00");
    account.flowInfinite = true;
    FakeAccountStore::instance().addAccount(account);
    FakeAccountStore::instance().addToken(account.uid, QStringLiteral("tok-journey"));
    // The client's side of the same account. The uid, name and token have to match the entries
    // just added to the fake store, or requests made with this user would be answered as for a
    // stranger.
    User user;
    user.uid = account.uid;
    user.name = account.name;
    user.token = QStringLiteral("tok-journey");
    user.type = account.type;
    user.endTime = QDateTime::currentDateTimeUtc().addYears(1);
    user.flow = std::nullopt;
    root->userModel()->setUser(user);

    QQuickItem *button = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (button = findItem(m_window.contentItem(), QStringLiteral("homeConnectButton"))); },
        5000));
    EXPECT_EQ(
        button->property("text").toString(), LocaleModel::instance().translate(QStringLiteral("connect")));
    QMetaObject::invokeMethod(button, "clicked");
    // The streamed details are evaluated when the assertion fails and at no other time: the tunnel
    // calls so far, the class of each open dialog and the user. They tell a blocked connect from a
    // slow one.
    ASSERT_TRUE(waitUntil([&] { return vpn.connected() && button->isEnabled(); }, 20000))
        << tunnel->calledMethods().join(',').toStdString() << " dialogs " <<
        [root] {
            QStringList kinds;
            for (QObject *entry : root->router()->rootNavigator()->dialogs())
                kinds << entry->property("state").value<QObject *>()->metaObject()->className();
            return kinds.join(',').toStdString();
        }()
        << " user "
        << (root->userModel()->user() ? root->userModel()->user()->toString().toStdString() : "none");
    EXPECT_TRUE(tunnel->isUp());
    // Goes with split routing, which was checked at the start of the test: the tunnel is not told
    // to send everything through, and so it needs the rules below.
    EXPECT_EQ(tunnel->forceRouting(), QStringLiteral("off"));
    // The pattern takes the domain itself and names below it: "korvinet.test" matches at the
    // start, "node.korvinet.test" matches after the dot, and "mykorvinet.test" does not match,
    // having neither in front of the name.
    EXPECT_EQ(tunnel->rules(), QStringLiteral("(?:^|.*\\.)korvinet\\.test$"));
    EXPECT_EQ(tunnel->cidrRules(), QStringLiteral("10.8.0.0/16,192.0.2.10/32,2001:db8::1/128"));
    EXPECT_EQ(tunnel->onParams().value(QStringLiteral("useProxy")), QStringLiteral("1"));
    EXPECT_EQ(
        button->property("text").toString(), LocaleModel::instance().translate(QStringLiteral("disconnect")));

    // Taps right after a toggle are ignored: the next one comes after that window.
    settle(int(HomeConnectFlow::connectDebounce.count()) + 50);
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_TRUE(waitUntil([&] { return !vpn.connected() && button->isEnabled(); }, 20000));
    EXPECT_FALSE(tunnel->isUp());
    EXPECT_EQ(
        button->property("text").toString(), LocaleModel::instance().translate(QStringLiteral("connect")));

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The sibling brand's bottom bar, built from the service's menu: a tap opens
// the settings location in place of the stack, and the home item leads back.
TEST_P(Journey, TheBottomBarOpensAPageAndLeadsBackHome)
{
    // The brand is set before the shell exists, so the whole start, from configuration to first
    // page, runs as the sibling brand. The theme is reset after both values are in place.
    AppValues::setAppId(QStringLiteral("tesmo"));
    AppValues::setInstallSource(QStringLiteral("tesmo"));
    resetBrandTheme();
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));

    // Waits for the named item and clicks its centre. It returns false when the item does not turn
    // up in time, and the ASSERT around the call then ends the test; an ASSERT in here would leave
    // just the lambda.
    const auto tap = [this](const QString &name) {
        QQuickItem *item = nullptr;
        if (!waitUntil([&] { return (item = findItem(m_window.contentItem(), name)); }, 5000))
            return false;
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    // The service's bar names the settings page, which the built-in one does not.
    ASSERT_TRUE(tap(QStringLiteral("bottomNavItem_setting")));
    EXPECT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/setting"); }, 5000))
        << root->router()->location().toStdString();
    ASSERT_TRUE(tap(QStringLiteral("bottomNavItem_home")));
    EXPECT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 5000))
        << root->router()->location().toStdString();
    resetBrandTheme();
}

// The region card opens the nodes page, a region tap hands the region to the
// region choice, and back leads home; the mode page switches the mode.
TEST_P(Journey, TheCardOpensTheNodesPageAndTheModePageSwitchesModes)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    NodeModel *nodes = root->nodeModel();
    // The region rows are built from this list, so a tap before it is filled would find no row to
    // hit.
    ASSERT_TRUE(
        waitUntil([&] { return !nodes->nodesByType.value(QStringLiteral("free")).isEmpty(); }, 10000));
    settle(300);

    const auto tap = [this](const QString &name) {
        QQuickItem *item = nullptr;
        if (!waitUntil([&] { return (item = findItem(m_window.contentItem(), name)); }, 5000))
            return false;
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    ASSERT_TRUE(tap(QStringLiteral("nodeChooserButton")));
    ASSERT_TRUE(
        waitUntil([&] { return root->router()->location().startsWith(QStringLiteral("/nodes")); }, 5000))
        << root->router()->location().toStdString();
    // The free tab lists the fake's one free region; a tap tests its nodes.
    bool choiceRan = false;
    // Remembers that the test ran at some point. It can start and finish between two polls, and a
    // plain look at regionTestRunning would then miss it; with "or" a later false does not wipe
    // out an earlier true.
    QObject::connect(nodes, &NodeModel::changed, &m_window, [&] { choiceRan |= nodes->regionTestRunning; });
    ASSERT_TRUE(tap(QStringLiteral("nodeRow_0")));
    EXPECT_TRUE(waitUntil([&] { return choiceRan; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !nodes->regionTestRunning; }, 20000));
    // Whatever the choice showed goes away, then back leads home.
    while (!root->router()->rootNavigator()->dialogs().isEmpty()) {
        // Takes off one dialog per round and lets the list catch up before it is looked at again.
        // The choice may have shown one dialog, several or none, so the loop makes no guess.
        root->router()->pop();
        settle(50);
    }
    root->router()->back();
    EXPECT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 5000))
        << root->router()->location().toStdString();

    VpnModel &vpn = ServiceRegistry::instance().get<VpnModel>();
    const QString before = vpn.modeKey();
    root->router()->push(root->router()->namedLocation(QStringLiteral("routingMode")));
    ASSERT_TRUE(
        waitUntil([&] { return root->router()->location() == QStringLiteral("/routingMode"); }, 5000));
    // Picks a mode of the other kind, so the tap has to change something. From a split mode the
    // target is "global_proxy" and the tile is "routingModeTile_global_proxy"; from a mode whose
    // key starts with "global" it is the split one.
    const QString target = before.startsWith(QStringLiteral("global"))
        ? QStringLiteral("split_proxy_domain_included")
        : QStringLiteral("global_proxy");
    ASSERT_TRUE(tap(QStringLiteral("routingModeTile_") + target));
    EXPECT_TRUE(waitUntil([&] { return vpn.modeKey() == target; }, 5000)) << vpn.modeKey().toStdString();
    settle(100);
}

// The sign-in leg: the sign-in page opened by name, a fake account's name
// and password typed into its fields, the login button pressed, and the
// way back home with the account signed in.
TEST_P(Journey, TheSignInPageSignsAnAccountInAndReturnsHome)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));

    FakeAccount account;
    account.uid = QStringLiteral("8");
    account.name = QStringLiteral("carol");
    account.password = QStringLiteral("carol-pass");
    account.end = QStringLiteral("2099-01-01 00:00:00");
    account.flowInfinite = true;
    FakeAccountStore::instance().addAccount(account);
    ASSERT_FALSE(root->userModel()->isSignedIn());

    openRoute(QStringLiteral("login"), rootRouteContext());
    QQuickItem *accountBox = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (accountBox = findItem(m_window.contentItem(), QStringLiteral("email_field"))); }, 5000))
        << root->router()->location().toStdString();
    QQuickItem *passwordBox = findItem(m_window.contentItem(), QStringLiteral("password_field"));
    ASSERT_NE(passwordBox, nullptr);
    settle(100);
    // Types into the inner field of a named box, one key at a time, after giving it focus and
    // clearing it. The failed ASSERT inside leaves the lambda and not the test, but it still marks
    // the test as failed.
    const auto typeInto = [this](QQuickItem *box, const QString &text) {
        auto *field = box->property("field").value<QQuickItem *>();
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        field->setProperty("text", QString());
        for (const QChar c : QString(text))
            QTest::keyClick(&m_window, c.toLatin1());
        // Shows that the keys arrived in this field, so a lost focus is reported here and not
        // later as a refused sign-in.
        EXPECT_EQ(field->property("text").toString(), text);
    };
    typeInto(accountBox, QStringLiteral("carol"));
    typeInto(passwordBox, QStringLiteral("carol-pass"));
    QQuickItem *button = findItem(m_window.contentItem(), QStringLiteral("login_button"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(&m_window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return root->userModel()->isSignedIn(); }, 20000));
    EXPECT_EQ(root->userModel()->user()->name, QStringLiteral("carol"));
    EXPECT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 10000))
        << root->router()->location().toStdString();
    // findItem sees visible items alone, so this accepts both a page that was destroyed and one
    // that was merely hidden.
    EXPECT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("email_field")) == nullptr; }, 5000));

    // Signed out, the sign-in form keeps the account name but not the password.
    openRoute(QStringLiteral("logout"), rootRouteContext());
    ASSERT_TRUE(waitUntil([&] { return !root->userModel()->isSignedIn(); }, 10000));
    openRoute(QStringLiteral("login"), rootRouteContext());
    // Both boxes are looked up again because the earlier pointers belong to the page that was
    // closed after the sign-in.
    ASSERT_TRUE(waitUntil(
        [&] { return (accountBox = findItem(m_window.contentItem(), QStringLiteral("email_field"))); },
        5000));
    passwordBox = findItem(m_window.contentItem(), QStringLiteral("password_field"));
    ASSERT_NE(passwordBox, nullptr);
    // Returns a marker text when the box has no inner field. An empty string would look just like
    // the empty password expected below, and a broken lookup would pass.
    const auto fieldText = [](QQuickItem *box) {
        auto *field = box->property("field").value<QQuickItem *>();
        return field ? field->property("text").toString() : QStringLiteral("<no field>");
    };
    EXPECT_TRUE(waitUntil([&] { return fieldText(accountBox) == QStringLiteral("carol"); }, 5000))
        << fieldText(accountBox).toStdString();
    // The account name is known to have been filled in by now. The extra time gives a password
    // that is filled in later the chance to show up before it is checked.
    settle(200);
    EXPECT_EQ(fieldText(passwordBox), QString());

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The guest leg: a visitor taps the home page's sign-in button, takes the
// free trial from the sheet, and is a guest with plan time afterwards.
TEST_P(Journey, TheSignInButtonOffersTheTrialAndMakesAGuest)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    ASSERT_FALSE(root->userModel()->user().has_value());

    const auto tap = [this](const QString &name) {
        QQuickItem *item = nullptr;
        if (!waitUntil(
                [&] { return (item = findItem(m_window.contentItem(), name)) && item->isVisible(); }, 8000))
            return false;
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    settle(200);
    ASSERT_TRUE(tap(QStringLiteral("homeSignInButton")));
    ASSERT_TRUE(tap(QStringLiteral("guestTrialButton")));
    ASSERT_TRUE(waitUntil([&] { return root->userModel()->userKind() == QStringLiteral("guest"); }, 20000))
        << root->userModel()->userKind().toStdString();
    // A guest has a user kind and plan time but does not count as signed in, so code that needs an
    // account cannot go by the presence of a user alone.
    EXPECT_FALSE(root->userModel()->isSignedIn());
    EXPECT_GE(root->userModel()->timeLeft(), std::chrono::seconds(1));
    // A lower bound and not an exact number: it is enough that the fake was asked, and a repeated
    // request is no failure here.
    EXPECT_GE(FakeAccountStore::instance().guestRequests(), 1);
    // The success dialog says so; closed, the page is home again.
    const QString title = LocaleModel::instance().translate(QStringLiteral("guest_mode_success_title"));
    // Gives one title per open dialog and an empty one for a dialog without a state. The success
    // dialog is then looked for anywhere in the list, so it need not be the topmost.
    const auto titles = [root] {
        QStringList out;
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            QObject *state = entry->property("state").value<QObject *>();
            out << (state ? state->property("title").toString() : QString());
        }
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return titles().contains(title); }, 5000))
        << titles().join('|').toStdString();
    // Closes whatever is open, one dialog per round. The location is checked after that, as the
    // dialogs must have been all that was lying on top of home.
    while (!root->router()->rootNavigator()->dialogs().isEmpty()) {
        root->router()->pop();
        settle(50);
    }
    EXPECT_EQ(root->router()->location(), QStringLiteral("/"));
}

// The about page leg: the page opened by name shows this build's version,
// and its button runs a manual check that ends in the no-update dialog.
TEST_P(Journey, TheAboutPageShowsTheVersionAndChecksForUpdates)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    settle(300);
    openRoute(QStringLiteral("about"), rootRouteContext());
    QQuickItem *version = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (version = findItem(m_window.contentItem(), QStringLiteral("aboutVersion"))); }, 5000))
        << root->router()->location().toStdString();
    EXPECT_TRUE(version->property("text").toString().contains(AppValues::appVersion()));
    QQuickItem *button = findItem(m_window.contentItem(), QStringLiteral("updateCheckButton"));
    ASSERT_NE(button, nullptr);
    settle(100);
    QTest::mouseClick(&m_window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    const QString title = LocaleModel::instance().translate(QStringLiteral("no_update_title"));
    // Looks at the last entry of the list, which is the dialog on top. With no dialog open it
    // returns an empty string, so the wait below just goes on.
    const auto dialogTitle = [root]() -> QString {
        const auto dialogs = root->router()->rootNavigator()->dialogs();
        if (dialogs.isEmpty())
            return {};
        QObject *state = dialogs.last()->property("state").value<QObject *>();
        return state ? state->property("title").toString() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return dialogTitle() == title; }, 15000)) << dialogTitle().toStdString();
    root->router()->pop();
    EXPECT_TRUE(waitUntil([&] { return root->router()->rootNavigator()->dialogs().isEmpty(); }, 5000));
    // The pop took away the dialog and left the page under it, which is why the location is still
    // the about page.
    EXPECT_EQ(root->router()->location(), QStringLiteral("/about"));
}

// A new account from the code page: the code the fake made is typed on the
// register page, the new user is signed in, and the account page greets it.
TEST_P(Journey, ASignUpWithACodeEndsOnTheAccountPage)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    ASSERT_FALSE(root->userModel()->isSignedIn());

    const QString address = QStringLiteral("newcomer@example.invalid");
    // The code page learns from these parameters what the code is for and which address it goes
    // to. The same address is used below to read the code from the fake's store.
    OpenRouteOptions options;
    options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("register") },
        { QStringLiteral("name"), address } };
    openRoute(QStringLiteral("code"), rootRouteContext(), options);
    QQuickItem *send = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (send = findItem(m_window.contentItem(), QStringLiteral("verification_submit_button")));
        },
        5000))
        << root->router()->location().toStdString();
    settle(200);
    QTest::mouseClick(&m_window, Qt::LeftButton, {},
        send->mapToScene(QPointF(send->width() / 2, send->height() / 2)).toPoint());
    // The "code sent" dialog closes with its button; then the register page opens.
    auto sentDialog = [root]() -> PopupDialogState * {
        // Finds the dialog by its translated title, because the class is shared with other popups.
        // It searches anew on each call, so no pointer outlives the dialog.
        const QString title = LocaleModel::instance().translate(QStringLiteral("code_send_success"));
        for (QObject *entry : root->router()->rootNavigator()->dialogs())
            if (auto *state = qobject_cast<PopupDialogState *>(entry->property("state").value<QObject *>()))
                if (state->property("title").toString() == title)
                    return state;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return sentDialog() != nullptr; }, 10000));
    sentDialog()->dismiss();
    QQuickItem *codeBox = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (codeBox = findItem(m_window.contentItem(), QStringLiteral("verification_code_field")));
        },
        10000))
        << root->router()->location().toStdString();
    // Read after the register page has opened, since the fake makes the code when the send request
    // arrives. The size check stops an empty result from being typed and then refused.
    const QString code = FakeVerificationStore::instance().codeFor(address);
    ASSERT_EQ(code.size(), 6);
    settle(100);
    // Unlike the sign-in test this one does not clear the field first. The comparison at the end
    // would fail if the freshly opened field already held some text.
    const auto typeInto = [this](QQuickItem *box, const QString &text) {
        auto *field = box->property("field").value<QQuickItem *>();
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        for (const QChar c : QString(text))
            QTest::keyClick(&m_window, c.toLatin1());
        EXPECT_EQ(field->property("text").toString(), text);
    };
    QQuickItem *passwordBox = findItem(m_window.contentItem(), QStringLiteral("password_field"));
    ASSERT_NE(passwordBox, nullptr);
    typeInto(passwordBox, QStringLiteral("newcomer-pass"));
    typeInto(codeBox, code);
    QQuickItem *submit = findItem(m_window.contentItem(), QStringLiteral("register_submit_button"));
    ASSERT_NE(submit, nullptr);
    // The button may sit below the fold: Enter on it submits as well.
    submit->forceActiveFocus();
    QTest::keyClick(&m_window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return root->userModel()->isSignedIn(); }, 20000));
    EXPECT_EQ(root->userModel()->user()->name, address);
    EXPECT_TRUE(root->userModel()->isNewUser());

    openRoute(QStringLiteral("account"), rootRouteContext());
    QQuickItem *greeting = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (greeting = findItem(m_window.contentItem(), QStringLiteral("account_greeting"))); },
        10000))
        << root->router()->location().toStdString();
    // The page can show its greeting item before the name is in it, so the text is waited for and
    // not read once.
    EXPECT_TRUE(waitUntil([&] { return greeting->property("text").toString().contains(address); }, 5000))
        << greeting->property("text").toString().toStdString();

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The store with its server unreachable: the page says the plans could not
// be loaded and offers a retry, and fills by itself once the server answers.
TEST_P(Journey, TheStoreSaysWhyItIsEmptyAndFillsOnceTheServerIsBack)
{
    // The interval is a static handed out by reference, so the assignment below changes it for the
    // whole process. The old value is kept to be put back.
    const std::chrono::milliseconds savedRetry = StorePageState::loadRetryInterval();
    StorePageState::loadRetryInterval() = std::chrono::milliseconds(300);
    // Captures the old value by copy and runs on an early return too; otherwise later tests would
    // go on with an interval of 300 milliseconds.
    const auto restoreRetry = qScopeGuard([savedRetry] { StorePageState::loadRetryInterval() = savedRetry; });
    // Plans can be asked for on either of these two paths, so both are made to fail on each host;
    // one left open would fill the page. The second includes its query, which tells it apart from
    // other commands on the same path.
    const QStringList planPaths { QStringLiteral("/api/v3/plan/get"),
        QStringLiteral("/light/dispatch/v2?cmd=price") };
    // The faults are set before the app starts, so that a plan request sent during start-up fails
    // as well and leaves nothing to show.
    for (FakeHost *host : m_fake.hosts())
        for (const QString &path : planPaths)
            host->addFault(FakeFault::closeEarly().onPath(path));
    const auto planRequests = [this, &planPaths] {
        qsizetype count = 0;
        for (FakeHost *host : m_fake.hosts())
            for (const QString &path : planPaths)
                count += host->requestsTo(path).size();
        return count;
    };
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));

    openRoute(QStringLiteral("store"), rootRouteContext());
    ASSERT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("storeLoadFailed")) != nullptr; },
        20000))
        << root->router()->location().toStdString();
    EXPECT_EQ(findItem(m_window.contentItem(), QStringLiteral("regularPlanList")), nullptr);
    QQuickItem *retry = findItem(m_window.contentItem(), QStringLiteral("storeLoadRetry"));
    ASSERT_NE(retry, nullptr);
    // The retry button asks again at once.
    const qsizetype before = planRequests();
    QMetaObject::invokeMethod(retry, "clicked");
    EXPECT_TRUE(waitUntil([&] { return planRequests() > before; }, 5000));
    settle(100);
    // The faults are still set, so the retry fails again and the message has to stay in place.
    EXPECT_NE(findItem(m_window.contentItem(), QStringLiteral("storeLoadFailed")), nullptr);

    // The server answers again: the page fills without being left and opened again.
    for (FakeHost *host : m_fake.hosts())
        host->clearFaults();
    // Nothing is pressed from here on. With the faults cleared, the page's own retry, shortened to
    // 300 milliseconds above, has to bring the plans in.
    EXPECT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("storeLoadFailed")) == nullptr; },
        20000));
    EXPECT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("planCard_11")) != nullptr; }, 10000));

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The store leg: a signed-in user opens the store from home, closes the shop
// notice, picks a plan, checks out with a method, and lands on the payment
// page of the order the fake made, its pay link handed to the desktop.
TEST_P(Journey, TheStoreChecksAPlanOutToThePaymentPage)
{
    // The graph's link opener keeps what the app hands to the desktop.
    RecordingUrlLauncher &launcher = m_graph.launcher();
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    FakeAccount account;
    account.uid = QStringLiteral("9");
    account.name = QStringLiteral("dave");
    account.end = QStringLiteral("2099-01-01 00:00:00");
    account.flowInfinite = true;
    FakeAccountStore::instance().addAccount(account);
    FakeAccountStore::instance().addToken(account.uid, QStringLiteral("tok-store"));
    // Signed in the way a sign-in ends: a user refresh with the new token.
    UserRefreshOptions refresh;
    // The token was registered with the fake store just before, so the refresh fetches the account
    // for it and the user model is filled from the server's answer, not by hand.
    refresh.token = QStringLiteral("tok-store");
    waitOrThrow(root->userModel()->refreshUser(refresh), std::chrono::seconds(20));
    ASSERT_TRUE(root->userModel()->isSignedIn());

    const auto tap = [this](const QString &name) {
        QQuickItem *item = nullptr;
        if (!waitUntil([&] { return (item = findItem(m_window.contentItem(), name)); }, 10000))
            return false;
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    // Looks for a dialog state by class name, which also accepts derived classes. It returns a
    // plain QObject, enough for the null checks; a caller that needs the type casts the result.
    const auto dialogState = [root](const char *className) -> QObject * {
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            QObject *state = entry->property("state").value<QObject *>();
            if (state && state->inherits(className))
                return state;
        }
        return nullptr;
    };

    openRoute(QStringLiteral("store"), rootRouteContext());
    ASSERT_TRUE(
        waitUntil([&] { return root->router()->location().startsWith(QStringLiteral("/store")); }, 5000))
        << root->router()->location().toStdString();
    // The fake's shop notice comes first; its close icon leaves the link alone.
    ASSERT_TRUE(waitUntil([&] { return dialogState("PopupDialogState") != nullptr; }, 10000));
    QMetaObject::invokeMethod(dialogState("PopupDialogState"), "closeWithoutValue");
    ASSERT_TRUE(waitUntil([&] { return dialogState("PopupDialogState") == nullptr; }, 5000));
    ASSERT_TRUE(tap(QStringLiteral("planCard_11")));
    // A double click on checkout leaves one method picker open: the second
    // click is no tap on the picker's backdrop.
    {
        QQuickItem *checkout = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (checkout = findItem(m_window.contentItem(), QStringLiteral("checkoutButton"))); },
            10000));
        // Sent as one double click and not as two single ones, so that the second press arrives in
        // the same place at once, when the picker may already lie over the button.
        QTest::mouseDClick(&m_window, Qt::LeftButton, {},
            checkout->mapToScene(QPointF(checkout->width() / 2, checkout->height() / 2)).toPoint());
    }
    ASSERT_TRUE(waitUntil([&] { return dialogState("PaymentMethodPickerState") != nullptr; }, 5000));
    // Leaves time for a picker to close as a result of the second click. Checking right after it
    // appeared would miss that.
    settle(300);
    ASSERT_NE(dialogState("PaymentMethodPickerState"), nullptr) << "the double click closed the picker";
    EXPECT_EQ(root->router()->rootNavigator()->dialogs().size(), 1);
    auto *picker = qobject_cast<PaymentMethodPickerState *>(dialogState("PaymentMethodPickerState"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedMethod(), QStringLiteral("alipay"));
    picker->pay();
    ASSERT_TRUE(waitUntil(
        [&] { return root->router()->location().startsWith(QStringLiteral("/paymentPending")); }, 10000))
        << root->router()->location().toStdString() << " dialogs " <<
        [root] {
            QStringList kinds;
            for (QObject *entry : root->router()->rootNavigator()->dialogs())
                kinds << entry->property("state").value<QObject *>()->metaObject()->className();
            return kinds.join(',').toStdString();
        }()
        << " pays " <<
        [this] {
            qsizetype count = 0;
            for (FakeHost *host : m_fake.hosts())
                count += host->requestsTo(QStringLiteral("/api/v3/pay")).size();
            return count;
        }()
        << " signed in " << root->userModel()->isSignedIn();
    EXPECT_TRUE(waitUntil([&] { return !launcher.launched.isEmpty(); }, 5000));
    // An exact count: a link opened twice would put two payment tabs in front of the user.
    ASSERT_EQ(launcher.launched.size(), 1);
    EXPECT_TRUE(launcher.launched.first().startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(launcher.launched.first().contains(QStringLiteral("/fake/pay?oid=ord-")));
    // The shop notice has a link of its own, and this confirms that closing it by its icon did not
    // open that link.
    EXPECT_TRUE(launcher.launched.filter(QStringLiteral("/offers")).isEmpty());

    // The link opened: the page offers to open it again, and claims no failure.
    ASSERT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("openPayLinkAgain")) != nullptr; },
        5000));
    EXPECT_EQ(findItem(m_window.contentItem(), QStringLiteral("payLinkNotOpened")), nullptr);
    EXPECT_EQ(findItem(m_window.contentItem(), QStringLiteral("copyPayLink")), nullptr);
    // Without a browser the page says so and offers the link to copy.
    launcher.opens = false;
    ASSERT_TRUE(tap(QStringLiteral("openPayLinkAgain")));
    // The launcher was told to report that nothing opened, and the page must turn that answer into
    // a visible message while it keeps the button for another try.
    ASSERT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("payLinkNotOpened")) != nullptr; },
        5000));
    // The launcher records a link even when it reports failure, so the second try counts.
    // Comparing last and first shows that the same order is paid and no new one was made.
    EXPECT_EQ(launcher.launched.size(), 2);
    EXPECT_EQ(launcher.launched.last(), launcher.launched.first());
    QQuickItem *notOpened = findItem(m_window.contentItem(), QStringLiteral("payLinkNotOpened"));
    EXPECT_EQ(notOpened->property("text").toString(),
        LocaleModel::instance().translate(QStringLiteral("payment_link_not_opened")));
    EXPECT_NE(findItem(m_window.contentItem(), QStringLiteral("copyPayLink")), nullptr);
    EXPECT_NE(findItem(m_window.contentItem(), QStringLiteral("openPayLinkAgain")), nullptr);

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// A signed-in user opens the coupon centre: the coupons show, the second tab
// redeems a code typed into its field, and the success dialog follows.
TEST_P(Journey, TheCouponCentreShowsCouponsAndRedeemsACode)
{
    // The reward store is static, and a code redeemed by the other route's run would still be
    // marked there. It is cleared before the test and again by the guard after it.
    FakeRewards::reset();
    const auto resetRewards = qScopeGuard([] { FakeRewards::reset(); });
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));

    FakeAccount account;
    account.uid = QStringLiteral("9");
    account.name = QStringLiteral("dave");
    account.end = QStringLiteral("2099-01-01 00:00:00");
    account.flowInfinite = true;
    FakeAccountStore::instance().addAccount(account);
    FakeAccountStore::instance().addToken(account.uid, QStringLiteral("tok-dave"));
    UserRefreshOptions refresh;
    refresh.token = QStringLiteral("tok-dave");
    waitOrThrow(root->userModel()->refreshUser(refresh), std::chrono::seconds(20));
    ASSERT_TRUE(root->userModel()->isSignedIn());

    openRoute(QStringLiteral("couponCenter"), rootRouteContext());
    ASSERT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("couponCard_SAVE12")); }, 10000))
        << root->router()->location().toStdString();
    EXPECT_NE(findItem(m_window.contentItem(), QStringLiteral("couponCard_FREEMONTH")), nullptr);

    QQuickItem *tab = findItem(m_window.contentItem(), QStringLiteral("couponTab1"));
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(&m_window, Qt::LeftButton, {},
        tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
    QQuickItem *box = nullptr;
    // Waits for the field and for a credit tile of the second tab, so the typing starts when the
    // tab's content has arrived from the server and not just its frame.
    ASSERT_TRUE(waitUntil(
        [&] {
            box = findItem(m_window.contentItem(), QStringLiteral("redeemCodeField"));
            return box && box->isVisible()
                && findItem(m_window.contentItem(), QStringLiteral("creditTile_GC-1001-AB12"));
        },
        10000));
    settle(300);
    auto *field = box->property("field").value<QQuickItem *>();
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    for (const QChar c : QStringLiteral("GIFT-9"))
        QTest::keyClick(&m_window, c.toLatin1());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("GIFT-9"));
    QQuickItem *button = findItem(m_window.contentItem(), QStringLiteral("redeemButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(&m_window, Qt::LeftButton, {},
        button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    const QString success = LocaleModel::instance().translate(QStringLiteral("redeem_success"));
    const auto successShown = [root, &success] {
        for (QObject *entry : root->router()->rootNavigator()->dialogs())
            if (auto *state = qobject_cast<PopupDialogState *>(entry->property("state").value<QObject *>()))
                if (state->property("title").toString() == success)
                    return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(successShown, 20000));
    // Adds up the redeem requests over the hosts that carry this card number. The comparison gives
    // 0 or 1, so the sum is their count.
    qsizetype redeems = 0;
    for (FakeHost *host : m_fake.hosts())
        for (const FakeRequest &request : host->requestsTo(QStringLiteral("/api/v3/store_credit/redeem")))
            redeems += request.params.value(QStringLiteral("cardno")).toString() == QLatin1String("GIFT-9");
    // Exactly one, as redeeming is not something to send twice: a double request would use up the
    // code on the first and show an error for the second.
    EXPECT_EQ(redeems, 1);

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The sharing leg: the home share button opens the referral page, its share
// button the poster page, and the poster's save button writes the PNG into
// the graph's Downloads folder (under this test's own folder).
TEST_P(Journey, TheHomeShareButtonLeadsToAPosterSavedAsPng)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    settle(200);

    // The result of the wait is dropped on purpose, because the item already tells it: after a
    // time-out it holds the null of the last lookup, and the callers check for that.
    const auto find = [this](const QString &name) {
        QQuickItem *item = nullptr;
        waitUntil([&] { return (item = findItem(m_window.contentItem(), name)); }, 5000);
        return item;
    };
    const auto tap = [this](QQuickItem *item) {
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    QQuickItem *share = find(QStringLiteral("shareSlot"));
    ASSERT_NE(share, nullptr);
    tap(share);
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/share"); }, 5000))
        << root->router()->location().toStdString();
    QQuickItem *posterButton = find(QStringLiteral("referralShareButton"));
    ASSERT_NE(posterButton, nullptr);
    // The points card holds the real redeem form, not its stand-in.
    EXPECT_NE(find(QStringLiteral("planDropDown")), nullptr);
    EXPECT_EQ(findItem(m_window.contentItem(), QStringLiteral("rewardsFormPlaceholder")), nullptr);
    settle(100);
    tap(posterButton);
    ASSERT_TRUE(waitUntil(
        [&] { return root->router()->location().startsWith(QStringLiteral("/sharePoster")); }, 5000))
        << root->router()->location().toStdString();
    QQuickItem *save = find(QStringLiteral("posterSaveImage"));
    ASSERT_NE(save, nullptr);
    settle(200);
    // The graph's Downloads boundary, as the desktop's folder is in the app.
    const QString file = m_graph.downloads().path() + QStringLiteral("/korvinet_poster.png");
    // Checked before the button is pressed, so that a wrong boundary stops the test and does not
    // write a picture into the real Downloads folder.
    ASSERT_TRUE(file.startsWith(m_graph.folder())) << file.toStdString();
    // Below the fold of the window: the button's own signal, as a tap gives it.
    QMetaObject::invokeMethod(save, "clicked");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(file); }, 10000));
    // Loading the file as an image shows more than its existence: data that cannot be decoded
    // gives a null image. The two sizes rule out a tiny or empty picture.
    const QImage poster(file);
    EXPECT_FALSE(poster.isNull());
    EXPECT_GT(poster.width(), 200);
    EXPECT_GT(poster.height(), 300);
}

// The messages leg: the home notice greets the start and is closed, a
// signed-in account's mailbox fills the badge on the home bar, the badge
// opens the mailbox, and one message read and closed lowers the badge.
TEST_P(Journey, TheBadgeOpensTheMailboxAndAReadMessageLowersIt)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));

    FakeAccount account;
    account.uid = QStringLiteral("9");
    account.name = QStringLiteral("dora");
    account.end = QStringLiteral("2099-01-01 00:00:00");
    account.flowInfinite = true;
    FakeAccountStore::instance().addAccount(account);
    FakeAccountStore::instance().addToken(account.uid, QStringLiteral("tok-dora"));
    UserRefreshOptions signIn;
    signIn.token = QStringLiteral("tok-dora");
    waitOrThrow(root->userModel()->refreshUser(signIn), std::chrono::seconds(20));
    ASSERT_TRUE(root->userModel()->isSignedIn());

    // Reads the number on the badge. The badge is searched within its own button, because the same
    // object name may be used by other home actions. A missing or hidden badge gives an empty
    // string, which callers take as no number.
    const auto badgeText = [this]() -> QString {
        QQuickItem *button = findItem(m_window.contentItem(), QStringLiteral("homeAction_inAppMessage"));
        QQuickItem *badge = button ? findItem(button, QStringLiteral("homeActionBadge")) : nullptr;
        if (!badge || !badge->isVisible())
            return QString();
        // The badge has no text of its own; the number is on a child, found as the first one that
        // has a "text" property at all.
        for (QQuickItem *child : badge->childItems())
            if (child->property("text").isValid())
                return child->property("text").toString();
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !badgeText().isEmpty(); }, 10000)) << "the mailbox was fetched";
    const int unread = badgeText().toInt();
    // At least two are needed so that a number is left after one is read: 2 becomes "1". Starting
    // from 1 the badge could vanish, and its empty text would not equal "0".
    ASSERT_GT(unread, 1);

    const auto tap = [this](const QString &name) {
        QQuickItem *item = nullptr;
        if (!waitUntil(
                [&] { return (item = findItem(m_window.contentItem(), name)) && item->isVisible(); }, 5000))
            return false;
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    ASSERT_TRUE(tap(QStringLiteral("homeAction_inAppMessage")));
    ASSERT_TRUE(
        waitUntil([&] { return root->router()->location() == QStringLiteral("/inAppMessage"); }, 5000))
        << root->router()->location().toStdString();
    ASSERT_TRUE(tap(QStringLiteral("inAppMessageCard_0")));
    ASSERT_TRUE(tap(QStringLiteral("detail_back_button")));
    // The detail view has to be gone before going back, so that the step leaves the mailbox and
    // not just the open message.
    ASSERT_TRUE(waitUntil(
        [&] { return findItem(m_window.contentItem(), QStringLiteral("detailMoreRow")) == nullptr; }, 5000));
    root->router()->back();
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 5000));
    // The new number is compared as text with the old one less one, so both a badge that stayed
    // the same and one that was cleared completely fail.
    EXPECT_TRUE(waitUntil([&] { return badgeText() == QString::number(unread - 1); }, 5000))
        << badgeText().toStdString();

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The side menu leg: the home menu button opens the side menu, its settings
// row opens the settings page, the language row the languages page, and a
// tap there switches the whole window's language.
TEST_P(Journey, TheSideMenuLeadsToSettingsWhereTheLanguageSwitches)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    // The language is shared by the tests in this process, so a value left over from an earlier
    // one is reported here and not as a puzzling failure further down.
    ASSERT_EQ(LocaleModel::instance().language(), QStringLiteral("en"));

    const auto tap = [this](const QString &name) {
        QQuickItem *item = nullptr;
        if (!waitUntil(
                [&] { return (item = findItem(m_window.contentItem(), name)) && item->isVisible(); }, 5000))
            return false;
        // A short rest between finding the item and clicking it, since its position is read
        // afterwards and would be off while a page is still sliding in.
        settle(100);
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    ASSERT_TRUE(tap(QStringLiteral("homeMenuButton")));
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/menu"); }, 5000))
        << root->router()->location().toStdString();
    // The service's side menu ends with the sign-in row for a visitor.
    EXPECT_TRUE(
        waitUntil([&] { return findItem(m_window.contentItem(), QStringLiteral("route_action")); }, 5000));
    ASSERT_TRUE(tap(QStringLiteral("menu_setting")));
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/setting"); }, 5000))
        << root->router()->location().toStdString();
    ASSERT_TRUE(tap(QStringLiteral("setting_language")));
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/languages"); }, 5000))
        << root->router()->location().toStdString();
    ASSERT_TRUE(tap(QStringLiteral("language_zh_hans")));
    EXPECT_TRUE(
        waitUntil([&] { return LocaleModel::instance().language() == QStringLiteral("zh_hans"); }, 5000));
    // The language is held in two places, the locale model and the application values, and the
    // switch has to reach both.
    EXPECT_EQ(AppValues::currentLanguage(), QStringLiteral("zh_hans"));

    // Back on the settings page the language row names the new language in itself.
    root->router()->back();
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/setting"); }, 5000));
    QQuickItem *row = nullptr;
    // The row is looked up again after the return; the one tapped earlier may have been rebuilt
    // when the language changed.
    ASSERT_TRUE(waitUntil(
        [&] { return (row = findItem(m_window.contentItem(), QStringLiteral("setting_language"))); }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] {
            return row->property("subtitle").toString()
                == LocaleModel::instance().translate(QStringLiteral("zh_hans"));
        },
        5000));
    // The comparison above would also hold if a missing translation came back as its own key.
    // Ruling out the bare key shows that a real name is displayed.
    EXPECT_NE(row->property("subtitle").toString(), QStringLiteral("zh_hans"));

    // Puts English back for the tests that follow, one of which is this same test on the other
    // route, with its check of the language at the start.
    LocaleModel::instance().switchLanguage(QStringLiteral("en"));
    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The tours leg: the service's tours load with the configuration, the
// settings page shows its own, and once skipped it stays away.
TEST_P(Journey, TheSettingsPageShowsItsTourOnceAndSkippingMarksItSeen)
{
    // Has to come before the app starts, because the tours are fetched along with the
    // configuration and are not served by default.
    FakeWebContents::setDefaultToursServed(true);
    // Undoes both sides: the fake stops serving tours, and the service forgets those it loaded, so
    // other tests do not find an overlay lying over their pages.
    const auto reset = qScopeGuard([] {
        FakeWebContents::setDefaultToursServed(false);
        TourService::resetForTests();
    });
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    const auto overlay = [root]() -> TourOverlayState * {
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            if (auto *state = qobject_cast<TourOverlayState *>(entry->property("state").value<QObject *>()))
                return state;
        }
        return nullptr;
    };
    // Without this wait the settings page could open before the tours are there and show none, and
    // the test would fail for want of data.
    ASSERT_TRUE(waitUntil([] { return TourService::toursLoaded().isDone(); }, 20000));
    // The home page asks for its own tour first; this leg is about the settings one.
    if (waitUntil([&] { return overlay() != nullptr; }, 1500)) {
        // Whether the home tour appears within that short wait is left open, so both cases go on.
        // If it is there it must be skipped and fully closed first, since the next lookup would
        // otherwise find it in place of the settings tour.
        overlay()->skip();
        ASSERT_TRUE(waitUntil([&] { return overlay() == nullptr && !TourService::tourShowing(); }, 5000));
    }
    openRoute(QStringLiteral("setting"), rootRouteContext());
    ASSERT_TRUE(waitUntil([&] { return overlay() != nullptr; }, 10000))
        << root->router()->location().toStdString() << " ads " << openAdPopupCount() << " showing "
        << TourService::tourShowing() << " for page " << TourService::toursForPage("setting").size()
        << " language " << AppValues::currentLanguage().toStdString();
    EXPECT_TRUE(TourService::tourShowing());
    EXPECT_EQ(overlay()->stepCount(), 2) << "a picture and a missing one";
    // One step on from the first of two is the last one, so the button there has to offer closing
    // and no further step.
    overlay()->next();
    EXPECT_EQ(overlay()->nextLabel(), LocaleModel::instance().translate(QStringLiteral("tours_close")));
    overlay()->skip();
    ASSERT_TRUE(waitUntil([&] { return overlay() == nullptr && !TourService::tourShowing(); }, 5000));
    // The seen tours are stored per page as a list of ids, and it is this record that keeps the
    // tour away on the next visit.
    EXPECT_EQ(
        TourService::loadSeenTours().value(QStringLiteral("setting")).toStringList(), QStringList { "303" });

    root->router()->back();
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 5000));
    openRoute(QStringLiteral("setting"), rootRouteContext());
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/setting"); }, 5000));
    // The absence of an overlay cannot be waited for, so the page gets a moment in which a tour
    // could still appear before the check.
    settle(300);
    EXPECT_EQ(overlay(), nullptr) << "a seen tour does not come back";

    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
}

// The top-sites leg: the sibling brand's home page shows the web search bar;
// the bar's top-sites item opens the directory from the fake, a category
// tap shows its sites, and the bar leads home again.
TEST_P(Journey, TheBottomBarOpensTheTopSitesDirectory)
{
    // Set before the shell is made, so that the start already builds the sibling brand's home page
    // and its bar.
    AppValues::setAppId(QStringLiteral("tesmo"));
    AppValues::setInstallSource(QStringLiteral("tesmo"));
    resetBrandTheme();
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));

    // Waits up to five seconds and returns the item, or null when it does not show. The tap below
    // builds on it, so both use the same rule for what counts as present.
    const auto find = [this](const QString &name) {
        QQuickItem *item = nullptr;
        waitUntil([&] { return (item = findItem(m_window.contentItem(), name)) && item->isVisible(); }, 5000);
        return item;
    };
    const auto tap = [this, &find](const QString &name) {
        QQuickItem *item = find(name);
        if (!item)
            return false;
        QTest::mouseClick(&m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    EXPECT_NE(find(QStringLiteral("webSearchField")), nullptr);
    ASSERT_TRUE(tap(QStringLiteral("bottomNavItem_topSites")));
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/topSites"); }, 5000))
        << root->router()->location().toStdString();
    ASSERT_TRUE(tap(QStringLiteral("siteCategory_tools")));
    // The state of the topmost page is taken after the location has changed; before that the top
    // entry would still be home and the cast would give null.
    auto *panel = qobject_cast<TopSitesPanelState *>(root->router()->topEntry()->state());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(waitUntil([&] { return panel->selected() == QStringLiteral("tools"); }, 3000));
    EXPECT_FALSE(panel->sites().isEmpty());
    EXPECT_NE(find(QStringLiteral("bookmarksSection")), nullptr);
    ASSERT_TRUE(tap(QStringLiteral("bottomNavItem_home")));
    EXPECT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 5000))
        << root->router()->location().toStdString();
    resetBrandTheme();
}

// The web page leg: route "webPage" with a loopback address shows that page
// in the embedded view, and an address typed into its bar moves it on.
namespace {
// Set up before the test main makes the application object.
const bool kJourneyWebEngineReady = [] {
    // Qt requires the web engine to be initialised before the application object exists. The
    // initialiser of a constant at namespace scope runs before main and so comes in time. The
    // sandbox setting goes first, as the engine has to find it when it starts.
    disableWebEngineSandboxForRoot();
    QtWebEngineQuick::initialize();
    return true;
}();
} // namespace

TEST_P(Journey, TheWebPageBrowsesTheLoopbackPages)
{
    AppShell shell(&m_engine, &m_window);
    AppRootState *root = nullptr;
    ASSERT_NO_FATAL_FAILURE(startAndAgree(shell, root));
    const QString base = m_fake.hosts().first()->httpBase();
    // The page address travels as a parameter inside another address. Building the query with
    // QUrlQuery and encoding it keeps the two apart, so the inner address arrives as one value.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("initUrl"), base + QStringLiteral("/web/start"));
    root->router()->push(QStringLiteral("/webPage?") + query.toString(QUrl::FullyEncoded));
    ASSERT_TRUE(
        waitUntil([&] { return root->router()->location().startsWith(QStringLiteral("/webPage")); }, 5000))
        << root->router()->location().toStdString();
    auto *page = qobject_cast<WebPageState *>(root->router()->topEntry()->state());
    ASSERT_NE(page, nullptr);
    // Both conditions are needed: the view is made some time after the page opens, and the title
    // shows that the document was really loaded and not just requested.
    EXPECT_TRUE(
        waitUntil([&] { return page->hasView() && page->title() == QStringLiteral("Start page"); }, 20000))
        << page->title().toStdString();
    // The second page gives the view a history, so canGoBack turning true shows that the address
    // was followed in the same view and did not start a new one.
    page->navigate(base + QStringLiteral("/web/next"));
    EXPECT_TRUE(
        waitUntil([&] { return page->title() == QStringLiteral("Next page") && page->canGoBack(); }, 10000));
}

// Makes two runs of each Journey test, one per route, both in the same process. State left in a
// static by the first is therefore still there for the second.
INSTANTIATE_TEST_SUITE_P(Routes, Journey, ::testing::Values(ApiRoute::Http, ApiRoute::Tcp),
    [](const ::testing::TestParamInfo<ApiRoute> &info) {
        // The text becomes the last part of the test name, for example
        // "Routes/Journey.TheWebPageBrowsesTheLoopbackPages/Tcp", and can be used in a filter.
        // GoogleTest accepts letters, digits and underscores here, and the names must differ.
        return std::string(info.param == ApiRoute::Http ? "Http" : "Tcp");
    });
