#pragma once

#include "app/app_graph.h"
#include "platform/network_connectivity.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "tests/fake_service/fake_service.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

class AppShell;
class NotificationBusThread;

// Keeps the links the app hands to the desktop instead of opening them.
class RecordingUrlLauncher final : public UrlLauncher
{
public:
    bool launch(const QUrl &url) override;
    QCoro::Task<bool> hasSchemeHandler(QString scheme) override;
    QStringList launched;
    bool opens = true; // false: as a desktop without a browser
};

// Answers whether the host has a network as the test says; unset: it has.
class ScriptedConnectivity final : public ConnectivityProbe
{
public:
    bool hasConnectivity() override { return answer ? answer() : true; }
    std::function<bool()> answer;
};

// Keeps the share menus the app asks for; `answer` (when set) chooses for
// each one as it opens.
class RecordingShareSheets final : public ShareSheetPresenter
{
public:
    bool present(ShareSheet *sheet, QQuickItem *context) override;
    QList<QPointer<ShareSheet>> sheets;
    std::function<void(ShareSheet *)> answer;
    bool shows = true; // false: as a window that cannot show a menu
};

// A Downloads folder inside the test's own; `available` false: as a desktop
// without one.
class TestDownloadsFolder final : public DownloadsFolder
{
public:
    QString path() const override { return available ? folder : QString(); }
    QString folder;
    bool available = true;
};

// The app's own graph on test boundaries: the fake service's addresses (two
// hosts on loopback), the simulated tunnel, a recording link opener, a
// private bus whose notification service answers (no notice holds start-up
// on "/init"), app folders and Downloads inside a temporary one, share menus
// recorded (set the boundary to none for the window's own menu), a network as
// the test scripts it. A test holds one, swaps a boundary before
// build() or startUp() when it must, and drives what the app built; it never
// fills a collaborator itself. Process-wide state is reset on both ends.
class TestAppGraph
{
public:
    TestAppGraph();
    ~TestAppGraph();
    TestAppGraph(const TestAppGraph &) = delete;
    TestAppGraph &operator=(const TestAppGraph &) = delete;

    // The boundaries build() and startUp() pass; change them before either.
    AppBoundaries &boundaries() { return m_boundaries; }
    // The graph without a window, for tests that drive pages and services.
    void build();
    // The app's whole start-up on these boundaries, to its end.
    void startUp(AppShell &shell, std::chrono::milliseconds limit = std::chrono::seconds(30));

    FakeService &fake() { return m_fake; }
    RecordingUrlLauncher &launcher() { return m_launcher; }
    RecordingShareSheets &shareSheets() { return m_shareSheets; }
    ScriptedConnectivity &connectivity() { return m_connectivity; }
    TestDownloadsFolder &downloads() { return m_downloads; }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    FakeService m_fake;
    RecordingUrlLauncher m_launcher;
    RecordingShareSheets m_shareSheets;
    ScriptedConnectivity m_connectivity;
    TestDownloadsFolder m_downloads;
    AppBoundaries m_boundaries;
    std::unique_ptr<NotificationBusThread> m_notifications;
};
