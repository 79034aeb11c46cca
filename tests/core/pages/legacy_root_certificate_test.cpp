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

    ApiService api;
    installLegacyRootCertificate(api);
    EXPECT_EQ(api.legacyCertificateFlag(), std::optional<bool>(true));
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().count(certificate), 1);

    // Already trusted: nothing changes, the flag included.
    ApiService again;
    installLegacyRootCertificate(again);
    EXPECT_EQ(again.legacyCertificateFlag(), std::nullopt);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().count(certificate), 1);
    QSslConfiguration::setDefaultConfiguration(saved);
}
