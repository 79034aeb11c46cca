#include "tests/support/test_app_graph.h"

#include "api/api_host_state.h"
#include "api/server_discovery.h"
#include "app/start_up.h"
#include "connection/routing_modes.h"
#include "connection/split_rules.h"
#include "content/ad_service.h"
#include "content/pages/ad_overlay.h"
#include "core/app_log.h"
#include "core/app_values.h"
#include "platform/builtin_config.h"
#include "platform/router_ready.h"
#include "platform/service_registry.h"
#include "platform/simulated_tunnel_host.h"
#include "tests/fake_service/account_store.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/task_wait.h"

#include <QFile>

#include <stdexcept>

bool RecordingUrlLauncher::launch(const QUrl &url)
{
    // The link is noted even when opens is false, so a test can see the attempt that failed.
    launched << url.toString();
    return opens;
}

QCoro::Task<bool> RecordingUrlLauncher::hasSchemeHandler(QString)
{
    co_return false;
}

bool RecordingShareSheets::present(ShareSheet *sheet, QQuickItem *)
{
    // A refused sheet is neither recorded nor answered.
    if (!shows)
        return false;
    // Recorded before the answer runs, so the callback already finds it in the list. The pointer
    // turns null once the sheet is destroyed.
    sheets.append(QPointer<ShareSheet>(sheet));
    if (answer)
        answer(sheet);
    return true;
}

namespace {
void resetProcessState()
{
    AppLog::resetForTests();
    AppValues::resetForTests();
    ServiceRegistry::instance().resetForTests();
    resetApiHostStateForTests();
    ServerDiscovery::resetForTests();
    routerReady().resetForTests();
    resetRoutingModesForTests();
    resetSplitRulesForTests();
}
} // namespace

TestAppGraph::TestAppGraph()
{
    // Comes first, so that the timeouts and folders set below are not reset again.
    resetProcessState();
    // Discovery gives up on a silent host quickly.
    ServerDiscovery::setTimeoutsForTests(std::chrono::milliseconds(400), std::chrono::milliseconds(700));
    m_oldHome = qgetenv("HOME");
    // Set before any graph is built, so code that looks up HOME finds the temporary folder.
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    AppValues::setAppSupportDir(m_dir.path());
    m_fake.addHost();
    m_fake.addHost();
    m_boundaries.configOverrides = m_fake.configOverrides();
    m_boundaries.simulateTunnel = true;
    m_boundaries.urlLauncher = &m_launcher;
    m_boundaries.shareSheetPresenter = &m_shareSheets;
    m_boundaries.connectivity = &m_connectivity;
    m_downloads.folder = m_dir.filePath(QStringLiteral("Downloads"));
    m_boundaries.downloadsFolder = &m_downloads;
    m_notifications = NotificationBusThread::start();
    if (!m_notifications)
        throw std::runtime_error(PrivateSessionBus::lastError().toStdString());
    // Qt keeps D-Bus connections by name for the whole process, so each graph needs a new one:
    // app-notifications-1, then app-notifications-2.
    static int connections = 0;
    m_boundaries.notificationBus
        = m_notifications->connect(QStringLiteral("app-notifications-%1").arg(++connections));
}

TestAppGraph::~TestAppGraph()
{
    BuiltinConfig::resetOverrides();
    // The launcher is a member of this object, so the global pointer is cleared before it goes.
    UrlLauncher::setInstance(nullptr);
    FakeAccountStore::reset();
    resetProcessState();
    SimulatedTunnelHost::removeAppHostForTests();
    setTunnelSimulationRequested(std::nullopt);
    // Ads loaded by one test would pop up over the next.
    AdOverlay::instance().clearForTests();
    AdService::resetForTests();
    qputenv("HOME", m_oldHome);
}

void TestAppGraph::build()
{
    buildAppGraph(m_boundaries, nullptr);
}

void TestAppGraph::startUp(AppShell &shell, std::chrono::milliseconds limit)
{
    // Blocks in an event loop until start-up ends, rethrows its exception, and throws
    // std::runtime_error when the limit passes.
    waitOrThrow(::startUp(shell, m_boundaries), limit);
}
