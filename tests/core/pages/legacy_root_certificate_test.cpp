/*
 * Checks that the built-in root certificate is found in folders of hash-named files and that it
 * joins Qt's default trust when the platform lacks it. The look-up cases write PEM files into
 * temporary folders and pass those folders to PlatformRootLookup. The install cases pass a
 * PlatformRoots to installLegacyRootCertificate, then read back the default QSslConfiguration and
 * the flag on an ApiService. The default configuration is shared by the whole process, so those
 * cases save it, take the root out, and put the saved one back as their last step.
 */
#include "api/api_service.h"
#include "core/pages/legacy_root_certificate.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {
// OpenSSL's subject-name hash of the built-in root, as its platform file is named.
const QString kBuiltInHash = QStringLiteral("0b9bc432");

// A self-made root of another subject, to stand for one that shares the hash.
QSslCertificate anotherRoot()
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    // X.509 version numbers are encoded from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    // This pointer belongs to the certificate. Entries added through it change the subject in
    // place, and it must not be freed separately.
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Another Root"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    // Signing comes after the fields are set because the signature covers them; a field changed
    // later would no longer match it.
    X509_sign(cert.get(), key.get(), EVP_sha256());
    const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(out.get(), cert.get());
    char *data = nullptr;
    // data points into the BIO's own buffer, so QByteArray copies it while the BIO is still alive.
    const long size = BIO_get_mem_data(out.get(), &data);
    return QSslCertificate(QByteArray(data, static_cast<int>(size)), QSsl::Pem);
}

enum class Holds { Builtin, Another };

// One row of the look-up table. The position in folders is the search order: entry i becomes a
// subfolder named i.
struct LookupCase
{
    const char *name;
    // Per folder: file name -> what it holds.
    std::vector<std::map<QString, Holds>> folders;
    bool found;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlatformRootLookupTable : public ::testing::TestWithParam<LookupCase>
{
};

// Some rows file another certificate under the built-in root's name, so a matching file name is
// not enough: the look-up has to tell the certificates apart.
TEST_P(PlatformRootLookupTable, FindsTheBuiltInRootByItsHashNameOnly)
{
    const LookupCase &c = GetParam();
    const QSslCertificate other = anotherRoot();
    ASSERT_FALSE(other.isNull());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList folders;
    for (std::size_t i = 0; i < c.folders.size(); ++i) {
        const QString folder = dir.filePath(QString::number(i));
        // The folder is made even when its map is empty, so a row can put an existing but empty
        // folder ahead of the one that holds the root.
        ASSERT_TRUE(QDir().mkpath(folder));
        folders << folder;
        for (const auto &[file, holds] : c.folders[i]) {
            // The file is closed when it goes out of scope at the end of each pass, so its
            // contents are on disk before the look-up opens it.
            QFile out(QDir(folder).filePath(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write((holds == Holds::Builtin ? legacyRootCertificate() : other).toPem());
        }
    }
    // Each row ends with a folder that does not exist, so the rows that find nothing also cover a
    // path that cannot be listed.
    folders << dir.filePath(QStringLiteral("missing"));

    const PlatformRootLookup lookup(folders);
    EXPECT_EQ(lookup.foldersHoldBuiltIn(), c.found);
    // The whole store's read, when it is missing, is the next test's.
    if (c.found) {
        const PlatformRoots roots = lookup.read().result();
        EXPECT_TRUE(roots.holdsBuiltIn);
        EXPECT_TRUE(roots.all.isEmpty()) << "the rest of the store is never read when it is there";
    }
}

// These build on kBuiltInHash, so they must stay below it: globals of one source file are
// initialised in the order they are defined.
const QString k0 = kBuiltInHash + QStringLiteral(".0");
const QString k1 = kBuiltInHash + QStringLiteral(".1");

// With another certificate in .0 and the root in .1, the look-up must go on from the first to the
// second. With .0 absent, the root in .1 is not reached. The closing lambda makes the row name the
// test's suffix, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(LegacyRootCertificate, PlatformRootLookupTable,
    ::testing::Values(LookupCase { "UnderItsHashName", { { { k0, Holds::Builtin } } }, true },
        LookupCase {
            "AfterAnotherOfTheSameHash", { { { k0, Holds::Another }, { k1, Holds::Builtin } } }, true },
        LookupCase { "InALaterFolder", { {}, { { k0, Holds::Builtin } } }, true },
        LookupCase { "OnlyAnotherUnderTheName", { { { k0, Holds::Another } } }, false },
        // The look-up stops at the first missing number, as OpenSSL's does.
        LookupCase { "AfterAGapInTheNumbers", { { { k1, Holds::Builtin } } }, false },
        LookupCase { "UnderAnotherName", { { { QStringLiteral("root.pem"), Holds::Builtin } } }, false },
        LookupCase { "NoFolderHoldsAnything", { {} }, false }),
    [](const ::testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });
} // namespace

// The look-up names the platform file without parsing the certificate: the
// name it uses is the one OpenSSL gives the built-in root.
TEST(LegacyRootCertificate, ItsHashNameIsOpenSslsSubjectHash)
{
    const QByteArray der = legacyRootCertificate().toDer();
    ASSERT_FALSE(der.isEmpty());
    // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets this local
    // copy.
    const unsigned char *data = reinterpret_cast<const unsigned char *>(der.constData());
    const std::unique_ptr<X509, decltype(&X509_free)> parsed(
        d2i_X509(nullptr, &data, static_cast<long>(der.size())), &X509_free);
    ASSERT_TRUE(parsed);
    // The hash is padded to eight hexadecimal digits. Without the padding this one would lose its
    // leading zero, read b9bc432 and not match the file name.
    EXPECT_EQ(QStringLiteral("%1").arg(X509_subject_name_hash(parsed.get()), 8, 16, QLatin1Char('0')),
        kBuiltInHash);
}

TEST(LegacyRootCertificate, TheDefaultFoldersFindItWhereThePlatformHasIt)
{
    bool present = false;
    for (const QString &folder : platformRootFolders())
        present = present || QFile::exists(QDir(folder).filePath(kBuiltInHash + QStringLiteral(".0")));
    // Whether the file is there depends on the machine, so its absence skips the test instead of
    // failing it.
    if (!present)
        GTEST_SKIP() << "this platform's store does not hold it";
    EXPECT_TRUE(PlatformRootLookup().foldersHoldBuiltIn());
}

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
    // With the root taken out first, the count of 1 further down can only come from the install.
    trusted.removeAll(certificate);
    without.setCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(without);

    // A platform without it: its whole store is read and joined.
    QTemporaryDir empty;
    // The folder is empty, so the hash-name look-up finds nothing and read() goes on to the whole
    // system store.
    PlatformRoots platform = PlatformRootLookup({ empty.path() }).read().result();
    ASSERT_FALSE(platform.holdsBuiltIn);
    EXPECT_EQ(platform.all, QSslConfiguration::systemCaCertificates());
    // The system's own list may hold the root. Left in, it would make the install a no-op, which
    // is the next test's subject.
    platform.all.removeAll(certificate);
    const QList<QSslCertificate> &systemRoots = platform.all;
    ApiService api;
    installLegacyRootCertificate(api, platform);
    EXPECT_EQ(api.legacyCertificateFlag(), std::optional<bool>(true));
    const QList<QSslCertificate> afterwards = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(afterwards.count(certificate), 1);
    // Writing the set by hand ends Qt's own loading of the platform's roots,
    // so they must be in it, each once.
    for (const QSslCertificate &root : systemRoots)
        EXPECT_EQ(afterwards.count(root), 1) << root.subjectDisplayName().toStdString();

    // Already trusted: nothing changes, the flag included.
    ApiService again;
    // A fresh ApiService starts with no flag, so nullopt afterwards shows that the second install
    // did not set one.
    installLegacyRootCertificate(again, platform);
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

    // Found by its hash name, or among the whole store read.
    const PlatformRoots found { true, {} };
    // Either sign is enough by itself: the first value has the flag and an empty list, this one
    // has no flag but the root in its list.
    const PlatformRoots read { false, { legacyRootCertificate() } };
    for (const PlatformRoots &platform : { found, read }) {
        ApiService api;
        installLegacyRootCertificate(api, platform);
        EXPECT_EQ(api.legacyCertificateFlag(), std::nullopt);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), trusted);
    }
    QSslConfiguration::setDefaultConfiguration(saved);
}
