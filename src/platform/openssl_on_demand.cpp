// The program links no OpenSSL library. The toolkit's TLS backend loads it
// with the first secure connection, after the window is up; linked into the
// program, its loading and relocations cost every start about 4 ms before
// main. The few functions the program calls itself (node tests, the storage
// cipher) are defined here, hidden from every other library, and forward to
// the same libraries, opened on first use. Without them each call fails the
// way OpenSSL reports a failure, so callers need no second error path.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <dlfcn.h>

namespace {
// Loaded once and never closed: the toolkit's backend holds the same ones.
void *openLibrary(const char *name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void *crypto()
{
    static void *const library = openLibrary("libcrypto.so." OPENSSL_MSTR(OPENSSL_SHLIB_VERSION));
    return library;
}

void *ssl()
{
    static void *const library = openLibrary("libssl.so." OPENSSL_MSTR(OPENSSL_SHLIB_VERSION));
    return library;
}

constexpr const char *kUnavailable = "TLS library unavailable";

void writeUnavailable(char *buffer, size_t size)
{
    if (size == 0)
        return;
    std::strncpy(buffer, kUnavailable, size - 1);
    buffer[size - 1] = '\0';
}

template <typename Function> Function find(void *library, const char *name)
{
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}
} // namespace

// Each definition has the header's own declaration, so a signature that
// drifts from the headers does not compile.
#define KORV_FORWARD(library, name, failure, parameters, arguments)                                 \
    auto name parameters->decltype(name arguments)                                                  \
    {                                                                                               \
        static const auto target = find<decltype(&name)>(library(), #name);                         \
        return target ? target arguments : failure;                                                 \
    }

KORV_FORWARD(crypto, ERR_clear_error, void(), (void), ())
KORV_FORWARD(crypto, ERR_peek_last_error, 0UL, (void), ())
KORV_FORWARD(crypto, ERR_error_string_n, writeUnavailable(buf, len), (unsigned long e, char *buf, size_t len),
    (e, buf, len))
KORV_FORWARD(crypto, X509_free, void(), (X509 * a), (a))
KORV_FORWARD(crypto, d2i_X509, nullptr, (X509 * *a, const unsigned char **in, long len), (a, in, len))
KORV_FORWARD(crypto, X509_STORE_add_cert, 0, (X509_STORE * store, X509 *x), (store, x))
KORV_FORWARD(crypto, X509_VERIFY_PARAM_set1_ip_asc, 0, (X509_VERIFY_PARAM * param, const char *ipasc),
    (param, ipasc))
KORV_FORWARD(crypto, X509_VERIFY_PARAM_set_hostflags, void(), (X509_VERIFY_PARAM * param, unsigned int flags),
    (param, flags))
KORV_FORWARD(crypto, X509_verify_cert_error_string, kUnavailable, (long n), (n))
KORV_FORWARD(crypto, EVP_CIPHER_CTX_new, nullptr, (void), ())
KORV_FORWARD(crypto, EVP_CIPHER_CTX_free, void(), (EVP_CIPHER_CTX * c), (c))
KORV_FORWARD(crypto, EVP_aes_256_ctr, nullptr, (void), ())
KORV_FORWARD(crypto, EVP_EncryptInit_ex, 0,
    (EVP_CIPHER_CTX * ctx, const EVP_CIPHER *cipher, ENGINE *impl, const unsigned char *key,
        const unsigned char *iv),
    (ctx, cipher, impl, key, iv))
KORV_FORWARD(crypto, EVP_EncryptUpdate, 0,
    (EVP_CIPHER_CTX * ctx, unsigned char *out, int *outl, const unsigned char *in, int inl),
    (ctx, out, outl, in, inl))
KORV_FORWARD(crypto, EVP_EncryptFinal_ex, 0, (EVP_CIPHER_CTX * ctx, unsigned char *out, int *outl),
    (ctx, out, outl))
KORV_FORWARD(crypto, RAND_bytes, 0, (unsigned char *buf, int num), (buf, num))

KORV_FORWARD(ssl, TLS_client_method, nullptr, (void), ())
KORV_FORWARD(ssl, SSL_CTX_new, nullptr, (const SSL_METHOD *meth), (meth))
KORV_FORWARD(ssl, SSL_CTX_free, void(), (SSL_CTX * ctx), (ctx))
KORV_FORWARD(ssl, SSL_CTX_ctrl, 0L, (SSL_CTX * ctx, int cmd, long larg, void *parg), (ctx, cmd, larg, parg))
KORV_FORWARD(ssl, SSL_CTX_set_options, uint64_t(0), (SSL_CTX * ctx, uint64_t op), (ctx, op))
KORV_FORWARD(ssl, SSL_CTX_set_verify, void(), (SSL_CTX * ctx, int mode, SSL_verify_cb callback),
    (ctx, mode, callback))
KORV_FORWARD(ssl, SSL_CTX_set_default_verify_paths, 0, (SSL_CTX * ctx), (ctx))
KORV_FORWARD(ssl, SSL_CTX_get_cert_store, nullptr, (const SSL_CTX *ctx), (ctx))
KORV_FORWARD(ssl, SSL_new, nullptr, (SSL_CTX * ctx), (ctx))
KORV_FORWARD(ssl, SSL_free, void(), (SSL * s), (s))
KORV_FORWARD(ssl, SSL_ctrl, 0L, (SSL * s, int cmd, long larg, void *parg), (s, cmd, larg, parg))
KORV_FORWARD(ssl, SSL_set_fd, 0, (SSL * s, int fd), (s, fd))
KORV_FORWARD(ssl, SSL_get0_param, nullptr, (SSL * s), (s))
KORV_FORWARD(ssl, SSL_set1_host, 0, (SSL * s, const char *hostname), (s, hostname))
KORV_FORWARD(ssl, SSL_set_connect_state, void(), (SSL * s), (s))
KORV_FORWARD(ssl, SSL_do_handshake, -1, (SSL * s), (s))
KORV_FORWARD(ssl, SSL_read, -1, (SSL * s, void *buf, int num), (s, buf, num))
KORV_FORWARD(ssl, SSL_write, -1, (SSL * s, const void *buf, int num), (s, buf, num))
KORV_FORWARD(ssl, SSL_get_error, SSL_ERROR_SSL, (const SSL *s, int ret_code), (s, ret_code))
KORV_FORWARD(ssl, SSL_get_verify_result, long(X509_V_ERR_UNSPECIFIED), (const SSL *s), (s))
