#include "core/pages/legacy_root_certificate.h"

#include "api/api_service.h"
#include "core/app_log.h"
#include "platform/traced_exception.h"

#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// ISRG Root X2 (ECDSA P-384, valid 2020-09-04 to 2040-09-17): older systems
// lack it, and servers may chain to it.
const char kLegacyRootPem[] = R"(
-----BEGIN CERTIFICATE-----
MIICGzCCAaGgAwIBAgIQQdKd0XLq7qeAwSxs6S+HUjAKBggqhkjOPQQDAzBPMQsw
CQYDVQQGEwJVUzEpMCcGA1UEChMgSW50ZXJuZXQgU2VjdXJpdHkgUmVzZWFyY2gg
R3JvdXAxFTATBgNVBAMTDElTUkcgUm9vdCBYMjAeFw0yMDA5MDQwMDAwMDBaFw00
MDA5MTcxNjAwMDBaME8xCzAJBgNVBAYTAlVTMSkwJwYDVQQKEyBJbnRlcm5ldCBT
ZWN1cml0eSBSZXNlYXJjaCBHcm91cDEVMBMGA1UEAxMMSVNSRyBSb290IFgyMHYw
EAYHKoZIzj0CAQYFK4EEACIDYgAEzZvVn4CDCuwJSvMWSj5cz3es3mcFDR0HttwW
+1qLFNvicWDEukWVEYmO6gbf9yoWHKS5xcUy4APgHoIYOIvXRdgKam7mAHf7AlF9
ItgKbppbd9/w+kHsOdx1ymgHDB/qo0IwQDAOBgNVHQ8BAf8EBAMCAQYwDwYDVR0T
AQH/BAUwAwEB/zAdBgNVHQ4EFgQUfEKWrt5LSDv6kviejM9ti6lyN5UwCgYIKoZI
zj0EAwMDaAAwZQIwe3lORlCEwkSHRhtFcP9Ymd70/aTSVaYgLXTWNLxBo1BfASdW
tL4ndQavEi51mI38AjEAi/V3bNTIZargCyzuFJ0nN6T5U6VR5CmD1/iQMVtCnwr1
/q4AaOeMSQ+2b1tbFfLn
-----END CERTIFICATE-----
)";
} // namespace

QSslCertificate legacyRootCertificate()
{
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromData(QByteArray(kLegacyRootPem), QSsl::Pem);
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

QFuture<QList<QSslCertificate>> readSystemRootCertificates()
{
    return QtConcurrent::run(&QSslConfiguration::systemCaCertificates);
}

void installLegacyRootCertificate(ApiService &api, const QList<QSslCertificate> &systemRoots)
{
    const QSslCertificate certificate = legacyRootCertificate();
    if (certificate.isNull())
        throw TracedException(QStringLiteral("the built-in root certificate cannot be read"));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> trusted = configuration.caCertificates();
    // The platform's own store may hold it already; that is no error.
    if (trusted.contains(certificate) || systemRoots.contains(certificate)) {
        debugLog(QStringLiteral("CERT_ALREADY_IN_HASH_TABLE"));
        return;
    }
    QSet<QSslCertificate> known(trusted.cbegin(), trusted.cend());
    for (const QSslCertificate &root : systemRoots) {
        if (!known.contains(root)) {
            known.insert(root);
            trusted << root;
        }
    }
    trusted << certificate;
    configuration.setCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(configuration);
    api.setLegacyCertificateFlag(true);
}
