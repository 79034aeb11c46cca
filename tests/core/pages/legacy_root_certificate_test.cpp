#include "api/api_service.h"
#include "core/pages/legacy_root_certificate.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

TEST(LegacyRootCertificate, JoinsTheDefaultTrustOnceAndSetsTheFlag)
{
    const QSslCertificate certificate = legacyRootCertificate();
    ASSERT_FALSE(certificate.isNull());
    EXPECT_TRUE(
        certificate.subjectInfo(QSslCertificate::CommonName).contains(QStringLiteral("ISRG Root X2")));
    EXPECT_EQ(certificate.expiryDate().date(), QDate(2040, 9, 17));

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration without = saved;
    QList<QSslCertificate> trusted = saved.caCertificates();
    trusted.removeAll(certificate);
    without.setCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(without);

    QList<QSslCertificate> systemRoots = readSystemRootCertificates().result();
    systemRoots.removeAll(certificate);
    ApiService api;
    installLegacyRootCertificate(api, systemRoots);
    EXPECT_EQ(api.legacyCertificateFlag(), std::optional<bool>(true));
    const QList<QSslCertificate> afterwards = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(afterwards.count(certificate), 1);
    // Writing the set by hand ends Qt's own loading of the platform's roots,
    // so they must be in it, each once.
    for (const QSslCertificate &root : systemRoots)
        EXPECT_EQ(afterwards.count(root), 1) << root.subjectDisplayName().toStdString();

    // Already trusted: nothing changes, the flag included.
    ApiService again;
    installLegacyRootCertificate(again, systemRoots);
    EXPECT_EQ(again.legacyCertificateFlag(), std::nullopt);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().count(certificate), 1);
    QSslConfiguration::setDefaultConfiguration(saved);
}

TEST(LegacyRootCertificate, APlatformStoreThatHoldsItChangesNothing)
{
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration without = saved;
    QList<QSslCertificate> trusted = saved.caCertificates();
    trusted.removeAll(legacyRootCertificate());
    without.setCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(without);

    ApiService api;
    installLegacyRootCertificate(api, { legacyRootCertificate() });
    EXPECT_EQ(api.legacyCertificateFlag(), std::nullopt);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), trusted);
    QSslConfiguration::setDefaultConfiguration(saved);
}
