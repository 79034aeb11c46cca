/*
 * Checks how HTTPS calls made through ApiService treat server certificates, against TLS servers
 * that run in the same process on loopback. Each TlsPage gets its own certificate and key. The
 * test first fetches a page with no certificate check set, then with one that accepts the errors,
 * and last from a server whose certificate has run out. The order matters because the one
 * ApiService carries the legacy-certificate flag from call to call.
 */
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "tests/support/test_certificate.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
TestIdentity makeIdentity(long validFromSeconds, long validToSeconds)
{
    return makeTestIdentity(validFromSeconds, validToSeconds);
}

// Answers every request with 200 "OK" over TLS.
class TlsPage
{
public:
    explicit TlsPage(const TestIdentity &identity)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(identity.certificate);
        config.setPrivateKey(identity.key);
        m_server.setSslConfiguration(config);
        // One signal can stand for several waiting connections, so the loop takes sockets until
        // nextPendingConnection() gives null.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
                QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nOK");
                    // The socket closes only after the queued reply has been written, so the
                    // client still gets both bytes of the body.
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port; url() reads the chosen one back, so two pages
        // can run side by side.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/page").arg(m_server.serverPort()); }

private:
    QSslServer m_server;
};

QString codeOf(const QJsonObject &reply)
{
    return reply.value("error").toObject().value("error_code").toString();
}

TEST(ApiTls, CertificateCheckAndExpiredCertificates)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    resetApiHostStateForTests();
    ApiService api;
    const TestIdentity valid = makeIdentity(-3600, 3600);
    TlsPage page(valid);

    ApiGetOptions strict;
    strict.timeout = 3s;
    EXPECT_EQ(codeOf(QCoro::waitFor(api.get(page.url(), false, false, true, strict))), "9502")
        << "an unknown certificate is refused";

    ApiGetOptions trusting = strict;
    trusting.certificateCheck = [](const QList<QSslError> &) { return true; };
    const QJsonObject accepted = QCoro::waitFor(api.get(page.url(), false, false, true, trusting));
    EXPECT_EQ(accepted.value("data").toString(), "OK") << QJsonDocument(accepted).toJson().constData();

    const TestIdentity expired = makeIdentity(-7200, -3600);
    TlsPage stale(expired);
    // Set just before the call, so that the false read afterwards comes from that call.
    api.setLegacyCertificateFlag(true);
    EXPECT_EQ(codeOf(QCoro::waitFor(api.get(stale.url(), false, false, true, strict))), "9502");
    EXPECT_EQ(api.legacyCertificateFlag(), false)
        << "an expired certificate drops the legacy-certificate flag";
}
} // namespace
