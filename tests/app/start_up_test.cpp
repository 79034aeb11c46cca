/*
 * Checks the app's start-up, from the small text helpers to whole runs that end in the root view
 * or the crash screen. A run calls startUp() with a shell, which mounts a view into its window,
 * while the stage counter and the log record how far it came; a complete run ends at stage 32.0.
 * The log, the stage values, the service registry and the tunnel setting are shared by the whole
 * process, so tests that use them reset them. Settings such as the fake hosts or the simulated
 * tunnel must be made before startUp() is called.
 */
#include "api/api_host_state.h"
#include "api/server_discovery.h"
#include "app/app_graph.h"
#include "app/app_root.h"
#include "app/app_shell.h"
#include "app/start_up.h"
#include "connection/vpn_model.h"
#include "core/analytics_service.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/analytics_memory_sink.h"
#include "platform/builtin_config.h"
#include "platform/guarded_zone.h"
#include "platform/method_channel.h"
#include "platform/router.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/consent_dialog_state.h"
#include "shell/pages/connection_dialogs.h"
#include "tests/fake_service/fake_service.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_app_graph.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/app/startup_log_order.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(StartUp, AbbreviateFrameKeepsInitialsLineAndColumn)
{
    // The last extension is cut off, then the first letter of each part between underscores or
    // dots is kept: "a.b.cpp:1:1" becomes "a.b" and then "ab:1:1". A leading underscore adds
    // nothing, and a capital inside a word starts no new part, so "StartUp" gives "S". Without
    // both a line and a column the text is returned unchanged.
    const struct
    {
        const char *location;
        const char *expected;
    } rows[] = {
        { "node_list_view.cpp:42:7", "nlv:42:7" },
        { "node_list_view.dart:42:7", "nlv:42:7" },
        { "api_v3.cpp:1:2", "av:1:2" },
        { "_private_api.h:10:3", "pa:10:3" },
        { "StartUp.cpp:5:9", "S:5:9" },
        { "start_up:5:9", "su:5:9" },
        { "a.b.cpp:1:1", "ab:1:1" },
        { "start_up.cpp:5", "start_up.cpp:5" },
        { "start_up.cpp", "start_up.cpp" },
        { "", "" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(abbreviateFrame(QString::fromUtf8(row.location)), QString::fromUtf8(row.expected))
            << row.location;
}

TEST(StartUp, StagesAreWrittenInShortestDecimalForm)
{
    // A whole number keeps one decimal, so 7 gives "7.0". 7.1 has no exact binary form, and the
    // shortest text that stands for it is wanted, not a long row of digits.
    const struct
    {
        double stage;
        const char *text;
    } rows[] = { { 1, "1.0" }, { 7, "7.0" }, { 7.1, "7.1" }, { 7.3, "7.3" }, { 8, "8.0" }, { 10, "10.0" },
        { 32, "32.0" } };
    for (const auto &row : rows)
        EXPECT_EQ(AppValues::formatStage(row.stage), QString::fromLatin1(row.text)) << row.stage;
    // After a reset no stage is set, and the text is empty instead of "0.0".
    AppValues::resetForTests();
    EXPECT_EQ(AppValues::startupStageText(), QString());
}

TEST(StartUp, CrashTextJoinsOurFramesBeforeTheError)
{
    // Thrown from the registry's own source: one frame of ours.
    ServiceRegistry registry;
    std::exception_ptr ours;
    try {
        // This registry is local and empty, so the lookup throws.
        registry.get<QQuickWindow>();
    } catch (...) {
        ours = std::current_exception();
    }
    // "sr" is what abbreviateFrame() makes of service_registry. Line and column are matched as any
    // digits, so edits to that source do not break the test.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^sr:\\d+:\\d+: QQuickWindow is not registered$"))
                    .match(crashText(ours))
                    .hasMatch())
        << crashText(ours).toStdString();

    // Nothing of ours on the way: just ": " and the error.
    EXPECT_EQ(crashText(std::make_exception_ptr(std::runtime_error("outside"))), QStringLiteral(": outside"));
    // An exception that can carry frames gives the same form when it is made here, as the test's
    // own source adds no frame.
    EXPECT_EQ(crashText(std::make_exception_ptr(TracedException(QStringLiteral("from a test")))),
        QStringLiteral(": from a test"));
}

TEST(StartUp, CrashScreenTextsFollowTheLocale)
{
    // The language is compared as a whole part, not as a prefix: "zh" and "zh_CN" give Chinese,
    // while "zhx_CN" falls back to English, as "C" does.
    const struct
    {
        const char *locale;
        const char *title;
    } rows[]
        = { { "zh_CN", "出错了！！！" }, { "zh", "出错了！！！" }, { "en_US", "Something went wrong !!!" },
              { "C", "Something went wrong !!!" }, { "zhx_CN", "Something went wrong !!!" } };
    for (const auto &row : rows)
        EXPECT_EQ(
            crashScreenTexts(QString::fromLatin1(row.locale)).value(QStringLiteral("titleText")).toString(),
            QString::fromUtf8(row.title))
            << row.locale;
}

namespace {
// A service whose factory fails in the tests below, so no object of it is ever made.
struct Doomed
{
};
// Asking the registry for this type throws, because no test registers it.
struct NeverRegistered
{
};

// Gives each run fresh shared state, a home folder and a support folder of its own, and a visible
// window of the app's size. Tests that need a window that loads late leave m_window aside and make
// their own.
class StartUpRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test in the same process may have left, before anything new is
        // set up.
        AppLog::resetForTests();
        AppValues::resetForTests();
        ServiceRegistry::instance().resetForTests();
        ASSERT_TRUE(m_dir.isValid());
        // The services start-up creates keep their files under the home
        // folder; give them one of their own, away from parallel tests.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        AppValues::setAppSupportDir(m_dir.path());
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(AppShell::kWindowSize);
        m_window.show(); // as the app window is, before start-up runs
    }
    void TearDown() override
    {
        // The shared state is reset while HOME still names the temporary folder, so that nothing
        // written during the reset goes to the real one.
        AppLog::resetForTests();
        AppValues::resetForTests();
        ServiceRegistry::instance().resetForTests();
        SimulatedTunnelHost::removeAppHostForTests();
        setTunnelSimulationRequested(std::nullopt);
        qputenv("HOME", m_oldHome);
    }
    void expectTunnelAsAskedFor(bool simulate);
    QString log() const
    {
        // Entries are written in the background, so the file is complete only after this wait. A
        // file that cannot be opened reads as empty text.
        AppLog::waitForWrites();
        QFile file(m_dir.filePath(QStringLiteral("logs.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Declared first and so destroyed last: the folder outlives the engine and the window.
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QQmlEngine m_engine;
    QQuickWindow m_window;
};
} // namespace

TEST_F(StartUpRun, FailingServiceShowsTheCrashScreenWithTheLastStage)
{
    // Made before the shell, so that warnings from loading its views are caught as well.
    QmlWarningGuard guard;
    ServiceRegistry::instance().registerAsync<Doomed>([]() -> QCoro::Task<Doomed *> {
        // The sleep makes the factory suspend first, so the error comes out of a resumed task and
        // not straight out of the call.
        co_await QCoro::sleepFor(1ms);
        ServiceRegistry::instance().get<NeverRegistered>();
        co_return new Doomed;
    });
    AppShell shell(&m_engine, &m_window);
    waitOrThrow(startUp(shell));
    QmlHarness::settle();

    ASSERT_EQ(shell.mountedType(), QStringLiteral("CrashScreen"));
    QQuickItem *screen = shell.mounted();
    // The stage stays at the last one reached, here 8, and the crash screen shows it in its
    // decimal form.
    EXPECT_EQ(screen->property("stageText").toString(), QStringLiteral("8.0"));
    const QString text = screen->property("crashText").toString();
    // The type lives in an unnamed namespace, which compilers spell in different ways; the ".*"
    // lets that part through.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^sr:\\d+:\\d+: .*NeverRegistered is not registered$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_EQ(screen->width(), 420);

    const QString written = log();
    EXPECT_TRUE(written.contains(QStringLiteral("│ 🐛 RSc\n")));
    EXPECT_TRUE(written.contains(QStringLiteral("NeverRegistered is not registered\n")));
    EXPECT_FALSE(written.contains(QStringLiteral("Iarc")));
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// The app starts up while its window still loads: start-up waits for the
// window only where it needs one, and shows it first with the root view in
// it, never as an empty window.
TEST_F(StartUpRun, StartUpRunsAheadOfTheWindowAndShowsItWithTheRootView)
{
    QmlWarningGuard guard;
    AppShell shell(&m_engine);
    // A QCoro task starts at once and runs to its first suspension. It is kept here so that the
    // test can act in between and wait for its end later.
    QCoro::Task<> run = startUp(shell);
    // Before the first stage the value is empty and counts as 0. The run must reach stage 15 with
    // no window at all.
    ASSERT_TRUE(waitUntil([] { return AppValues::startupStage().value_or(0) >= 15; }, 5000))
        << AppValues::startupStageText().toStdString();
    QmlHarness::settle(50);
    // After another pause the stage must still be below 17, so the part that needs a window has
    // not begun.
    EXPECT_LT(AppValues::startupStage().value_or(0), 17) << "went on without a window";

    QQuickWindow window;
    window.resize(AppShell::kWindowSize);
    // Noted at the moment the window turns visible. Looking only at the end could not tell whether
    // the view or the window came first.
    bool mountedWhenShown = false;
    QObject::connect(&window, &QWindow::visibleChanged, &window, [&](bool visible) {
        if (visible)
            mountedWhenShown = shell.mounted() != nullptr;
    });
    // Attaching does not show the window by itself; that waits until the root view is in it.
    shell.attachWindow(&window);
    EXPECT_FALSE(window.isVisible());
    // The task can only be moved, and run must not be used after this.
    waitOrThrow(std::move(run));
    QmlHarness::settle();

    EXPECT_EQ(shell.mountedType(), QStringLiteral("AppRoot"));
    EXPECT_EQ(AppValues::startupStageText(), QStringLiteral("32.0"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(mountedWhenShown);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(StartUpRun, AFailureBeforeTheWindowLoadsShowsTheCrashScreenOnceItHas)
{
    ServiceRegistry::instance().registerAsync<Doomed>([]() -> QCoro::Task<Doomed *> {
        co_await QCoro::sleepFor(1ms);
        ServiceRegistry::instance().get<NeverRegistered>();
        co_return new Doomed;
    });
    AppShell shell(&m_engine);
    QCoro::Task<> run = startUp(shell);
    // Long enough for the service to fail. With no window there is nowhere to mount a view, so the
    // mounted type stays empty.
    QmlHarness::settle(200);
    EXPECT_TRUE(shell.mountedType().isEmpty());

    QQuickWindow window;
    window.resize(AppShell::kWindowSize);
    // The window lets the waiting start-up go on, and the error from before is then shown in it.
    shell.attachWindow(&window);
    waitOrThrow(std::move(run));
    EXPECT_EQ(shell.mountedType(), QStringLiteral("CrashScreen"));
    EXPECT_TRUE(window.isVisible());
}

// A start-up that has not mounted its first view by the deadline shows the
// window anyway.
TEST(AppShell, ShowsTheWindowByTheDeadlineWithoutAView)
{
    QQmlEngine engine;
    QQuickWindow window;
    {
        // The shell has a scope of its own so that it is destroyed halfway to the deadline, while
        // the window and the engine live on.
        AppShell shell(&engine, &window);
        EXPECT_FALSE(window.isVisible());
        // Half the deadline has passed, and the window must still be hidden.
        QmlHarness::settle(int(AppShell::kShowDeadline.count()) / 2);
        EXPECT_FALSE(window.isVisible());
    }
    // The deadline holds even once the shell is gone.
    EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }, int(AppShell::kShowDeadline.count()) * 4));
}

// Settings of the wrong type, as a damaged or hand-edited file holds them,
// never stop start-up.
TEST_F(StartUpRun, SettingsOfTheWrongTypeDoNotStopStartUp)
{
    const QString path = PrefsStore::defaultFilePath();
    // Makes sure the path lies in the temporary folder before it is written to, so that the
    // settings of the person running the tests are not overwritten.
    ASSERT_TRUE(path.startsWith(m_dir.path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON in which a number or a string stands where start-up expects another type, so
    // reading the file succeeds and only the values are wrong.
    file.write(R"({"host": 5, "privacyPolicyAgreed": "yes", "app": 3})");
    // Closing writes out the buffered text before start-up reads the file.
    file.close();

    AppShell shell(&m_engine, &m_window);
    waitOrThrow(startUp(shell));
    QmlHarness::settle();
    EXPECT_NE(shell.mountedType(), QStringLiteral("CrashScreen")) << log().toStdString();
    EXPECT_EQ(AppValues::startupStageText(), QStringLiteral("32.0"));
}

TEST_F(StartUpRun, CompleteStartUpMountsTheRootAndReachesStage32)
{
    QmlWarningGuard guard;
    AppShell shell(&m_engine, &m_window);
    waitOrThrow(startUp(shell));
    QmlHarness::settle();

    EXPECT_NE(shell.mountedType(), QStringLiteral("CrashScreen"));
    EXPECT_EQ(AppValues::startupStageText(), QStringLiteral("32.0"));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(m_window.minimumSize(), AppShell::kWindowSize);
    EXPECT_EQ(m_window.maximumSize(), AppShell::kWindowSize);
    // Shows that the HOME set by the fixture took effect, so the settings of this run stay in the
    // temporary folder.
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).startsWith(m_dir.path()));
    const QString written = log();
    expectStartupStagesInOrder(written);
    // The newline after the tag makes the match exact: without it "A" would also be found in an
    // entry with a longer tag that starts with the same letter.
    for (const char *tag : { "PS", "PI", "A", "FSS", "NRA" })
        EXPECT_TRUE(written.contains(QStringLiteral("│ 🐛 ir ") + QString::fromLatin1(tag) + '\n')) << tag;
    // The debug logger's lines, in their order, where that logger writes.
    if (AppLog::kDevelopmentBuild)
        expectDebugLinesInOrder(written,
            { "----------DEBUG LOGS----------", "Service set up", "App context setup",
                "App context initialized", "Tunnel Init", "Window set up" });
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// The log file is a pipe nobody reads yet, so no entry can be written: the
// start-up still reaches the root view, and once the pipe is read every
// marker arrives in its order.
TEST_F(StartUpRun, StartUpDoesNotWaitForTheLogFile)
{
    const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("logs.txt")));
    // The pipe must exist before start-up opens its log. Opening a pipe for writing normally
    // blocks until someone opens it for reading, which is the delay the test needs.
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    int reader = -1;
    // Opening the reading end lets the writer on, before the loggers close.
    const auto openReader = qScopeGuard([&] {
        // Acts only if the test ended before it opened the pipe itself. After the normal path the
        // descriptor is already closed but the variable is still not negative, so nothing is
        // opened again.
        if (reader < 0)
            reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    });
    AppShell shell(&m_engine, &m_window);
    bool finished = false;
    // An exception only leaves finished at false, so the test goes on to open the pipe and the
    // writer is not left blocked.
    try {
        waitOrThrow(startUp(shell));
        finished = true;
    } catch (const std::exception &) { }
    EXPECT_TRUE(finished) << "start-up waited for the log file";
    EXPECT_EQ(AppValues::startupStageText(), QStringLiteral("32.0"));

    // With O_NONBLOCK the open returns at once even if no writer is there, and reads do not hang
    // on an empty pipe.
    reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    char chunk[65536];
    // Collects chunks until the awaited marker has arrived or 10 seconds are over. Each poll waits
    // at most 100 ms, so the time limit is checked often.
    while (!received.contains("│ 🐛 r()e\n") && timer.elapsed() < 10000) {
        pollfd fd { reader, POLLIN, 0 };
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(reader, chunk, sizeof chunk);
        // Zero means that no writer is connected and -1 that the read failed; both are passed
        // over, and the loop ends by the marker or the time limit.
        if (n > 0)
            received.append(chunk, n);
    }
    // The loggers close before the reading end does, because writing to a pipe without a reader
    // raises SIGPIPE.
    AppLog::resetForTests();
    ::close(reader);
    expectStartupStagesInOrder(QString::fromUtf8(received));
}

// The plain client has no native tunnel: nothing answers the VPN channel, a
// connect ends at once in "no_tunnel" (whose dialog says how to start the
// simulation), and the window carries no notice. Only when asked for does the simulated host answer, and then
// the window says so.
void StartUpRun::expectTunnelAsAskedFor(bool simulate)
{
    // Set before the run, since the expectations below compare what start-up built with this
    // request.
    setTunnelSimulationRequested(simulate);
    QmlWarningGuard guard;
    AppShell shell(&m_engine, &m_window);
    waitOrThrow(startUp(shell));
    QmlHarness::settle();
    ASSERT_EQ(shell.mountedType(), QStringLiteral("AppRoot")) << log().toStdString();

    EXPECT_EQ(MethodChannel::hasNativeSide(QString::fromLatin1(VpnModel::kChannelName)), simulate);
    EXPECT_EQ(SimulatedTunnelHost::appHost() != nullptr, simulate);
    VpnModel &vpn = ServiceRegistry::instance().get<VpnModel>();
    VpnModel::Timing fast;
    // Polling each millisecond keeps the simulated connect short.
    fast.statusPollInterval = 1ms;
    vpn.setTiming(fast);
    if (simulate) {
        EXPECT_EQ(waitOrThrow(vpn.getTunnelVersion()), SimulatedTunnelHost::version());
        // "0" is the answer of a connect that succeeded; the other branch gets an error name in
        // its place.
        EXPECT_EQ(waitOrThrow(vpn.connect()), QStringLiteral("0"));
        EXPECT_TRUE(vpn.connected());
        waitOrThrow(vpn.disconnect());
    } else {
        // With no native side to answer, the version is empty rather than an error.
        EXPECT_EQ(waitOrThrow(vpn.getTunnelVersion()), std::nullopt);
        // With the status poll at its own pace: the answer needs no poll.
        vpn.setTiming({});
        // The connect must end within a second although the polling interval is back at its
        // default, so the result cannot come from sped-up polling.
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(waitOrThrow(vpn.connect()), QStringLiteral("no_tunnel"));
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_FALSE(vpn.connected());
        EXPECT_EQ(vpn.lastError(), QStringLiteral("no_tunnel"));
        // The dialog is built directly and owned here; it is never shown.
        std::unique_ptr<PopupDialogState> dialog(connectionErrorDialog(QStringLiteral("no_tunnel")));
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("No tunnel in this build"));
        EXPECT_TRUE(dialog->property("message").toString().contains(QStringLiteral("--simulate-tunnel")));
    }

    auto *root = shell.mounted()->property("rootState").value<AppRootState *>();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->tunnelSimulated(), simulate);
    EXPECT_EQ(root->simulationNotice(),
        simulate ? QStringLiteral("Simulated tunnel: no traffic is protected") : QString());
    // The banner exists in both cases, so finding it proves nothing; its visibility and height
    // make the difference.
    auto *banner = shell.mounted()->findChild<QQuickItem *>(QStringLiteral("simulatedTunnelBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->isVisible(), simulate);
    EXPECT_EQ(banner->height() > 0, simulate) << "without the notice the pages keep the whole window";
    auto *stack = shell.mounted()->findChild<QQuickItem *>(QStringLiteral("rootStack"));
    ASSERT_NE(stack, nullptr);
    // With the simulation the pages begin right under the banner, at a y equal to its height;
    // without it they begin at 0.
    EXPECT_EQ(stack->mapToScene({ 0, 0 }).y(), simulate ? banner->height() : 0.0) << "pages start below it";
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(StartUpRun, WithoutTheSimulationNothingAnswersTheTunnelAndConnectSaysSoAtOnce)
{
    expectTunnelAsAskedFor(false);
}

TEST_F(StartUpRun, TheAskedForSimulationAnswersTheTunnelAndTheWindowSaysSo)
{
    expectTunnelAsAskedFor(true);
}

TEST(StartUp, TunnelSimulationIsAskedForByTheEnvironmentOrExplicitly)
{
    const QByteArray old = qgetenv("KORVINET_SIMULATE_TUNNEL");
    // Only the exact value "1" switches the simulation on through the environment; "0", "yes" and
    // an empty value do not. An explicit request wins either way, so "1" together with false gives
    // false.
    const struct
    {
        const char *env; // null: unset
        std::optional<bool> explicitly;
        bool expected;
    } rows[] = { { nullptr, std::nullopt, false }, { "1", std::nullopt, true }, { "0", std::nullopt, false },
        { "", std::nullopt, false }, { "yes", std::nullopt, false }, { nullptr, true, true },
        { "1", false, false } };
    for (const auto &row : rows) {
        if (row.env)
            qputenv("KORVINET_SIMULATE_TUNNEL", row.env);
        else
            qunsetenv("KORVINET_SIMULATE_TUNNEL");
        // An empty request clears the one from the row before, so that the environment decides
        // again.
        setTunnelSimulationRequested(row.explicitly);
        EXPECT_EQ(tunnelSimulationRequested(), row.expected) << (row.env ? row.env : "(unset)");
    }
    setTunnelSimulationRequested(std::nullopt);
    // A null array means that the variable was not set, which differs from set but empty, so it is
    // removed instead of being set to "".
    if (old.isNull())
        qunsetenv("KORVINET_SIMULATE_TUNNEL");
    else
        qputenv("KORVINET_SIMULATE_TUNNEL", old);
}

TEST(CrashScreen, LoadsWithoutWarningsInBothLanguages)
{
    for (const char *locale : { "en_GB", "zh_CN" }) {
        QmlWarningGuard guard;
        QmlHarness harness;
        // The locale supplies the fixed texts; the stage and the crash text are added, as the
        // screen takes all of them as properties.
        QVariantMap properties = crashScreenTexts(QString::fromLatin1(locale));
        properties.insert(QStringLiteral("stageText"), QStringLiteral("7.1"));
        properties.insert(QStringLiteral("crashText"), QStringLiteral("sr:1:2: boom"));
        QObject *screen = harness.create(QStringLiteral("CrashScreen"), properties);
        ASSERT_NE(screen, nullptr) << harness.lastErrors().toStdString();
        QObject *stage = screen->findChild<QObject *>(QStringLiteral("stageLabel"));
        ASSERT_NE(stage, nullptr);
        // Only the end is compared, because the words before the number depend on the language.
        EXPECT_TRUE(stage->property("text").toString().endsWith(QStringLiteral(" 7.1")));
        EXPECT_TRUE(guard.warnings().isEmpty()) << locale << guard.report().toStdString();
    }
}

TEST(StartUp, ReportedErrorsReachTheLogAndNamedOnesAnalytics)
{
    QTemporaryDir dir;
    AppLog::resetForTests();
    ServiceRegistry::instance().resetForTests();
    AppLog::createLoggers(dir.filePath(QStringLiteral("logs.txt")), false);
    const std::exception_ptr error
        = std::make_exception_ptr(TracedException(QStringLiteral("clipboard gone")));

    // Before analytics is ready, the log alone.
    waitOrThrow(reportStartupError(error, QStringLiteral("error_app_init")));

    auto sink = std::make_unique<AnalyticsMemorySink>();
    // The sink is moved into the service, so this pointer only borrows it and is used only before
    // the registry is reset at the end.
    AnalyticsMemorySink *events = sink.get();
    ServiceRegistry::instance().registerInstance(new AnalyticsService(std::move(sink)));
    waitOrThrow(reportStartupError(error));
    waitOrThrow(reportStartupError(error, QStringLiteral("error_app_async")));

    // Three reports give one event: the first came before analytics was registered, the second had
    // no name, and only the third had both. All three are in the log, which is counted below.
    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events.first().name, QStringLiteral("error_app_async"));
    EXPECT_EQ(events->events.first().parameters.value(QStringLiteral("reason")).toString(),
        QStringLiteral("clipboard gone"));
    QFile log(dir.filePath(QStringLiteral("logs.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("│ 🐛 clipboard gone\n")), 3);

    ServiceRegistry::instance().resetForTests();
    AppLog::resetForTests();
}

TEST(StartUp, ErrorsOfUnwatchedTasksAreReportedAsAsyncStartupErrors)
{
    QTemporaryDir dir;
    AppLog::resetForTests();
    ServiceRegistry::instance().resetForTests();
    AppLog::createLoggers(dir.filePath(QStringLiteral("logs.txt")), false);
    auto sink = std::make_unique<AnalyticsMemorySink>();
    AnalyticsMemorySink *events = sink.get();
    ServiceRegistry::instance().registerInstance(new AnalyticsService(std::move(sink)));

    // Sets the handler that receives errors of tasks nobody waits for. It must be in place before
    // the task below fails.
    reportAsyncErrorsAsStartupErrors();
    // The lambda is a temporary that is gone after this statement while its coroutine still runs.
    // This works because it captures nothing; a captured value would be read after its end.
    spawnGuarded([]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
        throw TracedException(QStringLiteral("late failure"));
    }());
    // Under load the 1 ms sleep can take far longer than 1 ms.
    QElapsedTimer waited;
    waited.start();
    while (events->events.isEmpty() && waited.elapsed() < 5000)
        waitOrThrow(QCoro::sleepFor(10ms));
    // A little more time, so that a second report of the same error would show up in the count.
    waitOrThrow(QCoro::sleepFor(20ms));
    // The handler is shared by the whole process and would otherwise also receive the errors of
    // later tests.
    GuardedZone::setHandler({});

    ASSERT_EQ(events->events.size(), 1);
    EXPECT_EQ(events->events.first().name, QStringLiteral("error_app_async"));
    EXPECT_EQ(events->events.first().parameters.value(QStringLiteral("reason")).toString(),
        QStringLiteral("late failure"));
    ServiceRegistry::instance().resetForTests();
    AppLog::resetForTests();
}

// The whole road of a first start: start-up mounts the root view, the init
// page finds a fake host, loads the start-up data and asks for consent; once
// agreed, the router leaves "/init" for "/".
TEST_F(StartUpRun, FirstStartAgainstTheFakeServiceAsksConsentAndLandsHome)
{
    // The host state, the discovery and the router's ready mark outlive a single test, so a first
    // start has to begin by clearing them. The same resets at the end protect the tests that
    // follow.
    resetApiHostStateForTests();
    ServerDiscovery::resetForTests();
    ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(400), std::chrono::milliseconds(700));
    routerReady().resetForTests();
    FakeService fake;
    fake.addHost();
    fake.addHost();
    // The overrides lead the app to the fake hosts, so they must be set before start-up runs.
    BuiltinConfig::setOverrides(fake.configOverrides());
    // A notification service answers, so no notice holds the page on "/init".
    const std::unique_ptr<NotificationBusThread> notifications = NotificationBusThread::start();
    ASSERT_TRUE(notifications) << PrivateSessionBus::lastError().toStdString();
    AppBoundaries boundaries;
    boundaries.notificationBus = notifications->connect(QStringLiteral("first-start"));
    AppShell shell(&m_engine, &m_window);
    waitOrThrow(startUp(shell, boundaries), std::chrono::seconds(30));
    ASSERT_EQ(shell.mountedType(), QStringLiteral("AppRoot"));
    AppRootState *root = AppRootState::current();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->router()->location(), QStringLiteral("/init"));

    // Searches the open dialogs anew on each call, because the consent dialog appears some time
    // after start-up and goes away once confirmed.
    auto consent = [root]() -> AppDialogState * {
        for (QObject *entry : root->router()->rootNavigator()->dialogs()) {
            if (auto *state = qobject_cast<ConsentDialogState *>(entry->property("state").value<QObject *>()))
                return state;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return consent() != nullptr; }, 20000));
    // The page stays on "/init" while the question is open; only the confirmation lets it go on.
    EXPECT_EQ(root->router()->location(), QStringLiteral("/init"));
    consent()->confirm();
    ASSERT_TRUE(waitUntil([&] { return routerReady().isCompleted(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 5000));
    EXPECT_TRUE(appContextReady());
    // Summed over both hosts, since either of them may have been the one that answered.
    int configRequests = 0;
    for (FakeHost *host : fake.hosts())
        configRequests += host->requestsTo(QStringLiteral("/api/v3/configurations")).size();
    EXPECT_GE(configRequests, 1);
    const auto nodeListRequests = [&fake] {
        qsizetype count = 0;
        for (FakeHost *host : fake.hosts())
            count += host->requestsTo(QStringLiteral("/api/v3/node/get")).size();
        return count;
    };
    // The node list may be requested after the router has already moved on, so this waits instead
    // of counting once.
    EXPECT_TRUE(waitUntil([&] { return nodeListRequests() >= 1; }, 5000)) << "the init page loads the nodes";
    EXPECT_TRUE(waitUntil([&] { return !root->nodeModel()->nodesByType.isEmpty(); }, 5000));

    // Replaces the root view while the fake service and its overrides still exist, so that the
    // app's pages are gone before those are taken back.
    shell.mount(QStringLiteral("CrashScreen"), crashScreenTexts(QStringLiteral("en")));
    settle(50);
    BuiltinConfig::resetOverrides();
    resetApiHostStateForTests();
    ServerDiscovery::resetForTests();
    routerReady().resetForTests();
}

// With no notification service on the bus the notice says so, and the init
// page waits for it: "/init" stays until the notice is closed, then home.
TEST(InitPageNotice, WithoutANotificationServiceTheNoticeHoldsInitUntilClosed)
{
    TestAppGraph graph;
    const std::unique_ptr<PrivateSessionBus> quiet = PrivateSessionBus::start();
    ASSERT_TRUE(quiet) << PrivateSessionBus::lastError().toStdString();
    // This bus has nobody to answer notifications. The connection must be handed to the graph
    // before startUp().
    graph.boundaries().notificationBus = quiet->connect(QStringLiteral("no-notification-service"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(AppShell::kWindowSize);
    window.show();
    AppShell shell(&engine, &window);
    graph.startUp(shell);
    AppRootState *root = AppRootState::current();
    ASSERT_NE(root, nullptr);
    // Read again on each call, since dialogs open and close during the test and an old list could
    // hold states that are gone.
    const auto states = [root] {
        QList<QObject *> out;
        for (QObject *entry : root->router()->rootNavigator()->dialogs())
            out << entry->property("state").value<QObject *>();
        return out;
    };
    const auto consent = [&]() -> ConsentDialogState * {
        for (QObject *state : states()) {
            if (auto *asked = qobject_cast<ConsentDialogState *>(state))
                return asked;
        }
        return nullptr;
    };
    const QString title
        = LocaleModel::instance().translate(QStringLiteral("notification_permission_dialog_title"));
    // Type and title are both checked, as other popups use the same state type.
    const auto notice = [&]() -> PopupDialogState * {
        for (QObject *state : states()) {
            auto *popup = qobject_cast<PopupDialogState *>(state);
            if (popup && popup->property("title").toString() == title)
                return popup;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return consent() != nullptr; }, 20000));
    consent()->confirm();

    ASSERT_TRUE(waitUntil([&] { return notice() != nullptr; }, 10000))
        << root->router()->location().toStdString();
    EXPECT_EQ(root->router()->location(), QStringLiteral("/init"));
    // Half a second without any action shows that the notice does not close by itself and that the
    // page does not move on behind it.
    settle(500);
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(root->router()->location(), QStringLiteral("/init"));
    EXPECT_FALSE(routerReady().isCompleted());

    // Closing the notice is the only step between the checks before and after it, so the move to
    // "/" follows from it.
    notice()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return root->router()->location() == QStringLiteral("/"); }, 10000));
    EXPECT_TRUE(routerReady().isCompleted());
    EXPECT_EQ(notice(), nullptr);
}
