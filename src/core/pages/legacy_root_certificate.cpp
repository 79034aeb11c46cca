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
// OpenSSL's name for the built-in root in a hashed folder: its subject-name
// hash as eight hex digits, then ".0", ".1", ... when several subjects share it.
const QString kBuiltInHashName = QStringLiteral("0b9bc432");

// The encoded certificates of a PEM text. Compared as they are, a look-up
// needs no TLS layer (whose start costs more than the look-up).
QList<QByteArray> pemCertificates(const QByteArray &pem)
{
    static const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
    static const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
    QList<QByteArray> found;
    for (qsizetype from = pem.indexOf(begin); from >= 0; from = pem.indexOf(begin, from)) {
        from += begin.size();
        const qsizetype to = pem.indexOf(end, from);
        if (to < 0)
            break;
        found << QByteArray::fromBase64(pem.mid(from, to - from));
        from = to + end.size();
    }
    return found;
}
} // namespace

PlatformRootLookup::PlatformRootLookup(QStringList folders)
    : m_folders(std::move(folders))
{ }

bool PlatformRootLookup::foldersHoldBuiltIn() const
{
    const QByteArray builtIn = pemCertificates(QByteArray(kLegacyRootPem)).value(0);
    if (builtIn.isEmpty())
        return false;
    for (const QString &folder : m_folders) {
        const QDir dir(folder);
        for (int index = 0;; ++index) {
            QFile file(dir.filePath(QStringLiteral("%1.%2").arg(kBuiltInHashName).arg(index)));
            if (!file.exists())
                break;
            // Another subject may share the hash: the certificate itself decides.
            if (file.open(QIODevice::ReadOnly) && pemCertificates(file.readAll()).contains(builtIn))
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
    // The platform's own store may hold it already; that is no error.
    if (platform.holdsBuiltIn) {
        debugLog(QStringLiteral("CERT_ALREADY_IN_HASH_TABLE"));
        return;
    }
    const QSslCertificate certificate = legacyRootCertificate();
    if (certificate.isNull())
        throw TracedException(QStringLiteral("the built-in root certificate cannot be read"));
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
