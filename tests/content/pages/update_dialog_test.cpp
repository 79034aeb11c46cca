/*
 * Runs package downloads against a small loopback server that can answer properly, cut the reply
 * short, stall or return 404. A test picks a server mode, builds an UpdateDialogBodyState on its
 * address, awaits the download and then checks the error key, the buttons, the saved file and the
 * removal of the private folder. The base fixture supplies a temporary downloads folder and a
 * recording browser; the derived one repeats its tests over HTTP and TLS. Delays and the size cap
 * are static members, so tests set them before the download starts and TearDown puts them back.
 */
#include "content/pages/update_dialog_body_state.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/update_package_host.h"
#include "platform/url_launcher.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_certificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {
enum class Scheme { Http, Tls };

// Made on first use and kept for the whole run. Certificate and key are fetched in separate calls
// and the fixture adds the same certificate to the trusted ones, so a new identity per call would
// break the TLS handshake.
const TestIdentity &testIdentity()
{
    static const TestIdentity identity = makeTestIdentity(-3600, 3600, true);
    return identity;
}

// One package on 127.0.0.1 over plain HTTP or TLS: with or without a length,
// cut short, slow, or missing.
class PackageServer : public QObject
{
public:
    enum class Mode { WithLength, WithoutLength, CutShort, Missing, Slow };

    explicit PackageServer(Mode mode, Scheme scheme = Scheme::Http)
        : m_mode(mode)
        , m_scheme(scheme)
    {
        // 65536 equal bytes: large enough to be split into halves and compared with a cap.
        m_body = QByteArray(64 * 1024, 'p');
        const auto take = [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // The socket is also the context object, so the handler disappears together with
                // it.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    answer(socket);
                });
            }
        };
        // Both kinds of server end up behind the same QTcpServer pointer, which lets take and
        // url() work without knowing the scheme. The signal is connected and the pointer set
        // before listen(), so no connection can arrive unhandled.
        if (scheme == Scheme::Tls) {
            auto server = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(testIdentity().certificate);
            config.setPrivateKey(testIdentity().key);
            server->setSslConfiguration(config);
            // A TLS connection is handed over once its handshake is done.
            QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, take);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
            QObject::connect(m_server.get(), &QTcpServer::newConnection, this, take);
        }
        // No port is given, so the system picks a free one; url() asks the server for it
        // afterwards.
        m_server->listen(QHostAddress::LocalHost);
    }
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/files/pkg")
            .arg(m_scheme == Scheme::Tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_server->serverPort());
    }
    QByteArray body() const { return m_body; }
    // Lets a slow reply finish.
    void release()
    {
        // Does nothing when no slow reply is pending or its socket has been destroyed. Otherwise
        // it sends the second 32768 bytes, and disconnectFromHost() closes only after they have
        // been written.
        if (m_waiting) {
            m_waiting->write(m_body.mid(m_body.size() / 2));
            m_waiting->disconnectFromHost();
        }
    }

private:
    void answer(QTcpSocket *socket)
    {
        switch (m_mode) {
        case Mode::Missing:
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        // Without a Content-Length the closing of the connection marks the end of the body, so the
        // client never learns a total.
        case Mode::WithoutLength:
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + m_body);
            socket->disconnectFromHost();
            return;
        // Promises 65536 bytes and closes after 100, so the client can tell that the body is
        // incomplete.
        case Mode::CutShort:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                + "\r\nConnection: close\r\n\r\n" + m_body.left(100));
            socket->disconnectFromHost();
            return;
        // Sends the first half and keeps the socket open; the client waits until release() or its
        // own stall timeout.
        case Mode::Slow:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                + "\r\nConnection: close\r\n\r\n" + m_body.left(m_body.size() / 2));
            m_waiting = socket;
            return;
        case Mode::WithLength:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                + "\r\nConnection: close\r\n\r\n" + m_body);
            socket->disconnectFromHost();
            return;
        }
    }

    Mode m_mode;
    Scheme m_scheme;
    QByteArray m_body;
    std::unique_ptr<QTcpServer> m_server;
    // Guarded because the client may give up first and the socket may be gone by the time
    // release() is called.
    QPointer<QTcpSocket> m_waiting;
};

// The browser: records what it is asked to open.
class RecordingLauncher : public UrlLauncher
{
public:
    bool launch(const QUrl &url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

class UpdateDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(downloads.isValid());
        UpdatePackageHost::plugIn(downloads.path(), false);
        UrlLauncher::setInstance(&browser);
    }
    void TearDown() override
    {
        // Leaves late work a moment to finish while the browser and the package host are still in
        // place.
        settle(20);
        // The launcher is a member of this fixture, so the global pointer must be cleared before
        // it is destroyed.
        UrlLauncher::setInstance(nullptr);
        UpdatePackageHost::unplug();
        // Restores 30 s, 60 s and 512 MiB for the next test, as these values outlive the fixture.
        UpdateDialogBodyState::fallbackDelay = std::chrono::milliseconds(30000);
        UpdateDialogBodyState::stallTimeout = std::chrono::milliseconds(60000);
        UpdateDialogBodyState::maxPackageBytes = qint64(512) * 1024 * 1024;
    }
    QTemporaryDir downloads;
    RecordingLauncher browser;
};

// The same downloads over plain loopback HTTP and over TLS with a
// certificate this run makes and trusts.
class UpdateDownloadOver : public UpdateDownload, public ::testing::WithParamInterface<Scheme>
{
protected:
    void SetUp() override
    {
        UpdateDownload::SetUp();
        // Saved before the possible skip, because TearDown also runs for a skipped test and writes
        // this value back.
        m_savedTls = QSslConfiguration::defaultConfiguration();
        if (GetParam() == Scheme::Tls) {
            if (!QSslSocket::supportsSsl())
                GTEST_SKIP() << "no TLS backend";
            // The extra certificate is added to a copy of the default configuration, which then
            // becomes the default for the process; without it the client would reject the
            // self-made server certificate.
            QSslConfiguration trusting = m_savedTls;
            trusting.addCaCertificate(testIdentity().certificate);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
    }
    void TearDown() override
    {
        // The base part goes first, so a transfer still winding down keeps the trust it started
        // with.
        UpdateDownload::TearDown();
        QSslConfiguration::setDefaultConfiguration(m_savedTls);
    }
    Scheme scheme() const { return GetParam(); }

private:
    QSslConfiguration m_savedTls;
};
} // namespace

TEST_P(UpdateDownloadOver, ThePackageLandsInDownloadsAndItsPrivateFolderGoes)
{
    PackageServer server(PackageServer::Mode::WithLength, scheme());
    UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
    QList<double> progress;
    QObject::connect(&state, &UpdateDialogBodyState::changed, [&] { progress << state.progress(); });
    waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
    EXPECT_FALSE(state.failed()) << state.errorKey().toStdString();
    ASSERT_FALSE(state.savedPath().isEmpty());
    EXPECT_EQ(QFileInfo(state.savedPath()).dir().absolutePath(), QDir(downloads.path()).absolutePath());
    EXPECT_EQ(state.savedText(), QString::fromLatin1(UpdateDialogBodyState::kPackageName));
    QFile saved(state.savedPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), server.body());
    EXPECT_TRUE(state.showDismiss());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(state.progress(), 100.0);
    // packagePath() still names the file after its folder has been deleted, which is how the tests
    // check the clean-up.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(state.packagePath()).dir().absolutePath()))
        << "the private folder is removed after the copy";

    // A second download never overwrites the first saved file.
    UpdateDialogBodyState again(QStringLiteral("Update"), server.url());
    waitOrThrow(again.downloadAndInstallUpdate(), std::chrono::seconds(10));
    EXPECT_NE(again.savedPath(), state.savedPath());
    EXPECT_TRUE(QFileInfo::exists(state.savedPath()));
    // Two downloads of the same address use different private folders, so one cannot disturb the
    // partial file of the other.
    EXPECT_NE(QFileInfo(again.packagePath()).dir().path(), QFileInfo(state.packagePath()).dir().path());
}

TEST_P(UpdateDownloadOver, WithoutALengthTheRingStaysAtZero)
{
    PackageServer server(PackageServer::Mode::WithoutLength, scheme());
    UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
    waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
    EXPECT_FALSE(state.failed());
    // With no total there is nothing to divide by, so the text stays at zero even though the
    // package is complete and saved.
    EXPECT_EQ(state.progressText(), QStringLiteral("0%"));
    EXPECT_FALSE(state.savedPath().isEmpty());
}

TEST_P(UpdateDownloadOver, FailuresShowTheirKeyTheButtonsAndOpenTheBrowserOnce)
{
    struct Case
    {
        PackageServer::Mode mode;
        bool hostPlugged;
        const char *key;
    };
    // The first two rows fail during the transfer. The third transfers fine but finds no host to
    // hand the package to, hence the install key instead of the download key.
    for (const Case &c : { Case { PackageServer::Mode::CutShort, true, "update_ota_download_error" },
             Case { PackageServer::Mode::Missing, true, "update_ota_download_error" },
             Case { PackageServer::Mode::WithLength, false, "update_ota_install_error" } }) {
        SCOPED_TRACE(c.key);
        if (!c.hostPlugged)
            UpdatePackageHost::unplug();
        PackageServer server(c.mode, scheme());
        UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
        // This spy hides the fixture's recording browser of the same name, so the launcher is
        // reached through this-> below.
        QSignalSpy browser(&state, &UpdateDialogBodyState::browserOpened);
        EXPECT_FALSE(state.showWebDownload()) << "the fall-back waits first";
        waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
        EXPECT_TRUE(state.failed());
        EXPECT_EQ(state.errorKey(), QString::fromLatin1(c.key));
        EXPECT_EQ(state.errorText(), LocaleModel::instance().translate(QString::fromLatin1(c.key)));
        EXPECT_TRUE(state.showDismiss());
        EXPECT_TRUE(state.showWebDownload());
        EXPECT_EQ(browser.size(), 1);
        // The signal is already counted here, but the launch itself may follow a little later, so
        // it is waited for.
        ASSERT_TRUE(waitUntil([&] { return this->browser.opened.contains(server.url()); }, 2000));
        EXPECT_TRUE(state.savedPath().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(state.packagePath()).dir().absolutePath()));
        // Plugged in again after each row, because the next row and the checks on the folder
        // expect a host.
        UpdatePackageHost::plugIn(downloads.path(), false);
    }
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_P(UpdateDownloadOver, ClosingTheDialogLeavesTheDownloadRunning)
{
    PackageServer server(PackageServer::Mode::Slow, scheme());
    // Allocated on the heap so that it can be deleted in the middle of the download, as happens
    // when the dialog closes.
    auto *state = new UpdateDialogBodyState(QStringLiteral("Update"), server.url());
    bool ended = false;
    QCoro::Task<> download = state->downloadAndInstallUpdate();
    // The lambda captures nothing and takes the task and the flag as parameters. Parameters are
    // moved into the coroutine frame, while captures would die with the temporary lambda at the
    // end of this statement.
    spawnGuarded([](QCoro::Task<> task, bool *ended) -> QCoro::Task<> {
        co_await std::move(task);
        *ended = true;
    }(std::move(download), &ended));
    // Half the package has arrived in the private folder.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(state->packagePath()).size() > 0; }, 5000));
    // Read now, since the state that knows the path is deleted on the next line.
    const QString folder = QFileInfo(state->packagePath()).dir().absolutePath();
    delete state; // the dialog closed
    settle(50);
    EXPECT_TRUE(QFileInfo::exists(folder)) << "the private folder outlives the dialog";
    server.release();
    // The coroutine writes to a local variable of this test, so the test has to wait for its end
    // before returning.
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 1);
}

// A package larger than the cap, declared or only counted, and a server
// that stops sending, end as a failed download with nothing saved.
TEST_P(UpdateDownloadOver, TooLargeOrStalledTransfersFail)
{
    struct Case
    {
        const char *name;
        PackageServer::Mode mode;
        qint64 cap;
        std::chrono::milliseconds stall;
    };
    // A short-lived server is built just to learn the body size, 65536.
    const qint64 whole = PackageServer(PackageServer::Mode::WithLength).body().size();
    // Each row trips one limit. A declared 65536 exceeds a cap of 65535; a body without a length
    // passes 16384 while it is being counted; the slow one has a cap of 131072, which it cannot
    // reach, so the 300 ms stall ends it.
    for (const Case &c :
        { Case { "declared over the cap", PackageServer::Mode::WithLength, whole - 1, 60000ms },
            Case { "counted over the cap", PackageServer::Mode::WithoutLength, whole / 4, 60000ms },
            Case { "stalled half way", PackageServer::Mode::Slow, whole * 2, 300ms } }) {
        SCOPED_TRACE(c.name);
        UpdateDialogBodyState::maxPackageBytes = c.cap;
        UpdateDialogBodyState::stallTimeout = c.stall;
        PackageServer server(c.mode, scheme());
        UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
        waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
        EXPECT_TRUE(state.failed());
        EXPECT_EQ(state.errorKey(), QStringLiteral("update_ota_download_error"));
        EXPECT_TRUE(state.savedPath().isEmpty());
        EXPECT_LE(QFileInfo(state.packagePath()).size(), c.cap);
        // Only the slow server has a socket waiting here; for the other rows the call has no
        // effect.
        server.release();
    }
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
    // Exactly at the cap is still a package.
    UpdateDialogBodyState::maxPackageBytes = whole;
    // The last row left 300 ms behind, which could fail this complete download on a busy machine.
    // The body of 65536 bytes equals the cap, so the limit has to reject only what is larger.
    UpdateDialogBodyState::stallTimeout = 60000ms;
    PackageServer server(PackageServer::Mode::WithoutLength, scheme());
    UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
    waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
    EXPECT_FALSE(state.failed()) << state.errorKey().toStdString();
}

// The generator gives the two runs readable suffixes, Http and Tls, in place of plain indexes.
INSTANTIATE_TEST_SUITE_P(Schemes, UpdateDownloadOver, ::testing::Values(Scheme::Http, Scheme::Tls),
    [](const ::testing::TestParamInfo<Scheme> &info) {
        return info.param == Scheme::Tls ? std::string("Tls") : std::string("Http");
    });

TEST_F(UpdateDownload, AfterTheFallBackDelayTheBrowserButtonShows)
{
    // Set before the state is built. No download is started in this test, so the button has to
    // appear through the delay alone.
    UpdateDialogBodyState::fallbackDelay = std::chrono::milliseconds(20);
    UpdateDialogBodyState state(QStringLiteral("Update"), QStringLiteral("http://127.0.0.1:1/none"));
    EXPECT_FALSE(state.showWebDownload());
    EXPECT_TRUE(waitUntil([&] { return state.showWebDownload(); }, 2000));
}

// Room for half the package only: every write past it fails, as on a full disk.
TEST_F(UpdateDownload, APackageThatDoesNotFitIsAFailureAndLeavesNothingInDownloads)
{
    PackageServer server(PackageServer::Mode::WithLength);
    UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignoring
    // it before the limit is lowered turns the event into an ordinary write error that the
    // download can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, to 32768 bytes; the hard limit stays, so the process may raise
    // the soft one again.
    small.rlim_cur = rlim_t(server.body().size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
    // The limit covers the whole process, so it is lifted before the assertions write any output,
    // and only then does the signal get its old handler back.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(state.failed());
    EXPECT_EQ(state.errorKey(), QStringLiteral("update_ota_download_error"));
    EXPECT_TRUE(state.savedPath().isEmpty());
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(state.packagePath()).dir().absolutePath()));
}

TEST_F(UpdateDownload, AfterTheHandOverTheFallBackNoLongerOffersTheBrowser)
{
    UpdateDialogBodyState::fallbackDelay = std::chrono::milliseconds(300);
    PackageServer server(PackageServer::Mode::WithLength);
    UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
    waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
    ASSERT_FALSE(state.failed()) << state.errorKey().toStdString();
    ASSERT_FALSE(state.savedPath().isEmpty());
    // The fall-back was due 300 ms after the start, so waiting 450 ms passes that moment with
    // certainty; a completed hand-over must have cancelled its effect.
    settle(450);
    EXPECT_FALSE(state.showWebDownload());
}

TEST_F(UpdateDownload, OnlyWebAddressesAreDownloaded)
{
    // The local file really exists and is readable, so its refusal comes from the kind of address
    // and not from a missing file.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString local = elsewhere.filePath(QStringLiteral("pkg"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not from the web");
    }
    // The rows cover other schemes, a bare path, and an http address without a host. They fail
    // with the same key as a broken transfer.
    for (const QString &address : { QUrl::fromLocalFile(local).toString(),
             QStringLiteral("file:///etc/hostname"), local, QStringLiteral("ftp://127.0.0.1:1/pkg"),
             QStringLiteral("data:application/octet-stream;base64,cGtn"),
             QStringLiteral("qrc:/qt/qml/Korvinet/Main.qml"), QStringLiteral("http:///pkg"), QString() }) {
        SCOPED_TRACE(address.toStdString());
        UpdateDialogBodyState state(QStringLiteral("Update"), address);
        waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
        EXPECT_TRUE(state.failed());
        EXPECT_EQ(state.errorKey(), QStringLiteral("update_ota_download_error"));
        EXPECT_TRUE(state.savedPath().isEmpty());
    }
    // Gives a late write time to land before the downloads folder is found empty.
    settle(20);
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}
