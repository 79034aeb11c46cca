#include "api/api_host_state.h"
#include "api/api_service.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// A throw-away self-signed certificate for 127.0.0.1, made per test run.
struct TestIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

TestIdentity makeIdentity(long validFromSeconds, long validToSeconds)
{
    EVP_PKEY *pkey = EVP_RSA_gen(2048);
    X509 *x509 = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), validFromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(x509), validToSeconds);
    X509_set_pubkey(x509, pkey);
    X509_NAME *name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x509, name);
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
    return { QSslCertificate(certPem), QSslKey(keyPem, QSsl::Rsa) };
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
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
                QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nOK");
                    socket->disconnectFromHost();
                });
            }
        });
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
    api.setEventSinkForTests([](const QString &, const QJsonObject &) {});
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
    api.setLegacyCertificateFlag(true);
    EXPECT_EQ(codeOf(QCoro::waitFor(api.get(stale.url(), false, false, true, strict))), "9502");
    EXPECT_EQ(api.legacyCertificateFlag(), false)
        << "an expired certificate drops the legacy-certificate flag";
}
} // namespace
