/*
 * Builds a self-signed authority and host certificates in memory with OpenSSL, then hands them to
 * Qt as PEM. The constructor makes the authority's key and certificate, which issue() needs to
 * sign each leaf. OpenSSL objects are freed by hand, while the returned Qt objects are built from
 * PEM copies.
 */
#include "tests/fake_service/test_ca.h"

#include <QHostAddress>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {
template <class Write> QByteArray pemOf(Write write)
{
    BIO *bio = BIO_new(BIO_s_mem());
    write(bio);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    QByteArray out(data, int(length));
    BIO_free(bio);
    return out;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509 *newCertificate(EVP_PKEY *key, const QString &commonName, long serial)
{
    X509 *cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Starting an hour back tolerates small clock differences; the end is 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
    X509_set_pubkey(cert, key);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    return cert;
}
} // namespace

struct TestCa::Keys
{
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    // Serial 1 is the authority's own.
    long nextSerial = 2;
};

TestCa::TestCa(const QString &commonName)
    : m_keys(std::make_unique<Keys>())
{
    m_keys->key = EVP_EC_gen("P-256");
    m_keys->cert = newCertificate(m_keys->key, commonName, 1);
    // Issuer and subject are the same, as a self-signed root needs.
    X509_set_issuer_name(m_keys->cert, X509_get_subject_name(m_keys->cert));
    addExtension(m_keys->cert, m_keys->cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(m_keys->cert, m_keys->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Signing comes last because the signature covers the name and extensions set before it.
    X509_sign(m_keys->cert, m_keys->key, EVP_sha256());
    m_certificate = QSslCertificate(pemOf([&](BIO *b) { PEM_write_bio_X509(b, m_keys->cert); }));
}

TestCa::~TestCa()
{
    X509_free(m_keys->cert);
    EVP_PKEY_free(m_keys->key);
}

TestCa::Identity TestCa::issue(const QString &host) const
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    // issue() is const, yet the serial can advance because it lives behind m_keys.
    X509 *cert = newCertificate(key, host, m_keys->nextSerial++);
    X509_set_issuer_name(cert, X509_get_subject_name(m_keys->cert));
    const bool literal = !QHostAddress(host).isNull();
    const QByteArray san = (literal ? QByteArrayLiteral("IP:") : QByteArrayLiteral("DNS:")) + host.toUtf8();
    addExtension(cert, m_keys->cert, NID_subject_alt_name, san.constData());
    addExtension(cert, m_keys->cert, NID_basic_constraints, "CA:FALSE");
    addExtension(cert, m_keys->cert, NID_ext_key_usage, "serverAuth");
    X509_sign(cert, m_keys->key, EVP_sha256());
    const QByteArray certPem = pemOf([&](BIO *b) { PEM_write_bio_X509(b, cert); });
    // No cipher is given, so the key is written unencrypted and QSslKey needs no passphrase.
    const QByteArray keyPem
        = pemOf([&](BIO *b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return { QSslCertificate(certPem), QSslKey(keyPem, QSsl::Ec) };
}
