#include "tests/support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

TestIdentity makeTestIdentity(long validFromSeconds, long validToSeconds, bool withIpEntry)
{
    EVP_PKEY *pkey = EVP_RSA_gen(2048);
    X509 *x509 = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    if (withIpEntry)
        X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // For example, -7200 and -3600 give a certificate that expired an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(x509), validFromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(x509), validToSeconds);
    X509_set_pubkey(x509, pkey);
    X509_NAME *name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x509, name);
    if (withIpEntry) {
        if (X509_EXTENSION *alt = X509V3_EXT_conf_nid(
                nullptr, nullptr, NID_subject_alt_name, const_cast<char *>("IP:127.0.0.1"))) {
            X509_add_ext(x509, alt, -1);
            // X509_add_ext() stores a copy, so this one is still ours to free.
            X509_EXTENSION_free(alt);
        }
    }
    // Signed last, because the signature covers all the fields set above.
    X509_sign(x509, pkey, EVP_sha256());

    const auto pem = [](auto write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        // Copies the bytes, which belong to the BIO and go with it.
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
