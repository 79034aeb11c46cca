#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

// A certificate authority made at run time, for loopback TLS fakes. Leaf
// certificates name one host (a DNS name or an IP literal) and are signed by
// this authority; the authority itself is trusted only where a test adds it.
class TestCa
{
public:
    struct Identity
    {
        QSslCertificate certificate;
        QSslKey key;
    };

    explicit TestCa(const QString &commonName = QStringLiteral("Korvinet Test CA"));
    ~TestCa();
    TestCa(const TestCa &) = delete;
    TestCa &operator=(const TestCa &) = delete;

    QSslCertificate certificate() const { return m_certificate; }
    QByteArray certificatePem() const { return m_certificate.toPem(); }
    Identity issue(const QString &host) const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
    QSslCertificate m_certificate;
};
