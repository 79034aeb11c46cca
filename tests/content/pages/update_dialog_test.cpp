#include "content/pages/update_dialog_body_state.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/update_package_host.h"
#include "platform/url_launcher.h"
#include "tests/support/task_wait.h"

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

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <memory>

namespace {
enum class Scheme { Http, Tls };

// A throw-away self-signed certificate for 127.0.0.1, made once per run.
struct TestIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

const TestIdentity &testIdentity()
{
    static const TestIdentity identity = [] {
        EVP_PKEY *pkey = EVP_RSA_gen(2048);
        X509 *x509 = X509_new();
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
        X509_set_pubkey(x509, pkey);
        X509_NAME *name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(x509, name);
        if (X509_EXTENSION *alt = X509V3_EXT_conf_nid(
                nullptr, nullptr, NID_subject_alt_name, const_cast<char *>("IP:127.0.0.1"))) {
            X509_add_ext(x509, alt, -1);
            X509_EXTENSION_free(alt);
        }
        X509_sign(x509, pkey, EVP_sha256());
        const auto pem = [](auto write) {
            BIO *bio = BIO_new(BIO_s_mem());
            write(bio);
            char *data = nullptr;
            const long len = BIO_get_mem_data(bio, &data);
            QByteArray out(data, len);
            BIO_free(bio);
            return out;
        };
        const QByteArray certPem = pem([&](BIO *b) { PEM_write_bio_X509(b, x509); });
        const QByteArray keyPem
            = pem([&](BIO *b) { PEM_write_bio_PrivateKey(b, pkey, nullptr, nullptr, 0, nullptr, nullptr); });
        X509_free(x509);
        EVP_PKEY_free(pkey);
        return TestIdentity { QSslCertificate(certPem), QSslKey(keyPem, QSsl::Rsa) };
    }();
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
        m_body = QByteArray(64 * 1024, 'p');
        const auto take = [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    answer(socket);
                });
            }
        };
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
        case Mode::WithoutLength:
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + m_body);
            socket->disconnectFromHost();
            return;
        case Mode::CutShort:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                + "\r\nConnection: close\r\n\r\n" + m_body.left(100));
            socket->disconnectFromHost();
            return;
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
        settle(20);
        UrlLauncher::setInstance(nullptr);
        UpdatePackageHost::unplug();
        UpdateDialogBodyState::fallbackDelay = std::chrono::milliseconds(30000);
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
        m_savedTls = QSslConfiguration::defaultConfiguration();
        if (GetParam() == Scheme::Tls) {
            if (!QSslSocket::supportsSsl())
                GTEST_SKIP() << "no TLS backend";
            QSslConfiguration trusting = m_savedTls;
            trusting.addCaCertificate(testIdentity().certificate);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
    }
    void TearDown() override
    {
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
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(state.packagePath()).dir().absolutePath()))
        << "the private folder is removed after the copy";

    // A second download never overwrites the first saved file.
    UpdateDialogBodyState again(QStringLiteral("Update"), server.url());
    waitOrThrow(again.downloadAndInstallUpdate(), std::chrono::seconds(10));
    EXPECT_NE(again.savedPath(), state.savedPath());
    EXPECT_TRUE(QFileInfo::exists(state.savedPath()));
    EXPECT_NE(QFileInfo(again.packagePath()).dir().path(), QFileInfo(state.packagePath()).dir().path());
}

TEST_P(UpdateDownloadOver, WithoutALengthTheRingStaysAtZero)
{
    PackageServer server(PackageServer::Mode::WithoutLength, scheme());
    UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
    waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
    EXPECT_FALSE(state.failed());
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
    for (const Case &c : { Case { PackageServer::Mode::CutShort, true, "update_ota_download_error" },
             Case { PackageServer::Mode::Missing, true, "update_ota_download_error" },
             Case { PackageServer::Mode::WithLength, false, "update_ota_install_error" } }) {
        SCOPED_TRACE(c.key);
        if (!c.hostPlugged)
            UpdatePackageHost::unplug();
        PackageServer server(c.mode, scheme());
        UpdateDialogBodyState state(QStringLiteral("Update"), server.url());
        QSignalSpy browser(&state, &UpdateDialogBodyState::browserOpened);
        EXPECT_FALSE(state.showWebDownload()) << "the fall-back waits first";
        waitOrThrow(state.downloadAndInstallUpdate(), std::chrono::seconds(10));
        EXPECT_TRUE(state.failed());
        EXPECT_EQ(state.errorKey(), QString::fromLatin1(c.key));
        EXPECT_EQ(state.errorText(), LocaleModel::instance().translate(QString::fromLatin1(c.key)));
        EXPECT_TRUE(state.showDismiss());
        EXPECT_TRUE(state.showWebDownload());
        EXPECT_EQ(browser.size(), 1);
        ASSERT_TRUE(waitUntil([&] { return this->browser.opened.contains(server.url()); }, 2000));
        EXPECT_TRUE(state.savedPath().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(state.packagePath()).dir().absolutePath()));
        UpdatePackageHost::plugIn(downloads.path(), false);
    }
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_P(UpdateDownloadOver, ClosingTheDialogLeavesTheDownloadRunning)
{
    PackageServer server(PackageServer::Mode::Slow, scheme());
    auto *state = new UpdateDialogBodyState(QStringLiteral("Update"), server.url());
    bool ended = false;
    QCoro::Task<> download = state->downloadAndInstallUpdate();
    spawnGuarded([](QCoro::Task<> task, bool *ended) -> QCoro::Task<> {
        co_await std::move(task);
        *ended = true;
    }(std::move(download), &ended));
    // Half the package has arrived in the private folder.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(state->packagePath()).size() > 0; }, 5000));
    const QString folder = QFileInfo(state->packagePath()).dir().absolutePath();
    delete state; // the dialog closed
    settle(50);
    EXPECT_TRUE(QFileInfo::exists(folder)) << "the private folder outlives the dialog";
    server.release();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, UpdateDownloadOver, ::testing::Values(Scheme::Http, Scheme::Tls),
    [](const ::testing::TestParamInfo<Scheme> &info) {
        return info.param == Scheme::Tls ? std::string("Tls") : std::string("Http");
    });

TEST_F(UpdateDownload, AfterTheFallBackDelayTheBrowserButtonShows)
{
    UpdateDialogBodyState::fallbackDelay = std::chrono::milliseconds(20);
    UpdateDialogBodyState state(QStringLiteral("Update"), QStringLiteral("http://127.0.0.1:1/none"));
    EXPECT_FALSE(state.showWebDownload());
    EXPECT_TRUE(waitUntil([&] { return state.showWebDownload(); }, 2000));
}
