#include "core/pages/legacy_root_certificate.h"

#include "api/api_service.h"
#include "core/app_log.h"
#include "platform/traced_exception.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/x509.h>

#include <memory>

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

QStringList platformRootFolders()
{
    // The folders Qt's OpenSSL back end hands to OpenSSL's hashed look-up.
    return { QStringLiteral("/etc/ssl/certs"), QStringLiteral("/usr/lib/ssl/certs"),
        QStringLiteral("/usr/share/ssl"), QStringLiteral("/usr/local/ssl"), QStringLiteral("/var/ssl/certs"),
        QStringLiteral("/usr/local/ssl/certs"), QStringLiteral("/etc/openssl/certs"),
        QStringLiteral("/opt/openssl/certs"), QStringLiteral("/etc/ssl") };
}

namespace {
// OpenSSL's name for a root in a hashed folder: the subject-name hash as
// eight hex digits, then ".0", ".1", ... when several subjects share it.
QString subjectHashName(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(der.constData());
    const std::unique_ptr<X509, decltype(&X509_free)> parsed(
        d2i_X509(nullptr, &data, static_cast<long>(der.size())), &X509_free);
    if (!parsed)
        return {};
    return QStringLiteral("%1").arg(X509_subject_name_hash(parsed.get()), 8, 16, QLatin1Char('0'));
}
} // namespace

PlatformRootLookup::PlatformRootLookup(QStringList folders)
    : m_folders(std::move(folders))
{ }

bool PlatformRootLookup::foldersHoldBuiltIn() const
{
    const QSslCertificate certificate = legacyRootCertificate();
    const QString hash = subjectHashName(certificate);
    if (hash.isEmpty())
        return false;
    for (const QString &folder : m_folders) {
        const QDir dir(folder);
        for (int index = 0;; ++index) {
            const QString path = dir.filePath(QStringLiteral("%1.%2").arg(hash).arg(index));
            if (!QFile::exists(path))
                break;
            // Another subject may share the hash: the certificate itself decides.
            if (QSslCertificate::fromPath(path, QSsl::Pem).contains(certificate))
                return true;
        }
    }
    return false;
}

QFuture<PlatformRoots> PlatformRootLookup::read() const
{
    return QtConcurrent::run([lookup = *this] {
        PlatformRoots roots;
        roots.holdsBuiltIn = lookup.foldersHoldBuiltIn();
        if (!roots.holdsBuiltIn)
            roots.all = QSslConfiguration::systemCaCertificates();
        return roots;
    });
}

void installLegacyRootCertificate(ApiService &api, const PlatformRoots &platform)
{
    const QSslCertificate certificate = legacyRootCertificate();
    if (certificate.isNull())
        throw TracedException(QStringLiteral("the built-in root certificate cannot be read"));
    // The platform's own store may hold it already; that is no error.
    if (platform.holdsBuiltIn) {
        debugLog(QStringLiteral("CERT_ALREADY_IN_HASH_TABLE"));
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> trusted = configuration.caCertificates();
    const QList<QSslCertificate> &systemRoots = platform.all;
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
