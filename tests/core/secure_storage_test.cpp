/*
 * Tests the secure storage layer: encryption of values, retries, the order of operations on one
 * key, and what damaged or missing items read as. The fixture puts a real KeychainFileStore in a
 * temporary folder, so tests can inspect or spoil the stored text behind the storage's back. Tests
 * of retries and order use a scripted keychain that fails or delays on demand. Most calls name
 * their storage; those that leave it out go to the one in the ServiceRegistry, which is why tests
 * reset that registry.
 */
#include "core/aes_cipher.h"
#include "core/secure_storage.h"
#include "core/user.h"
#include "platform/builtin_config.h"
#include "platform/keychain_file_store.h"
#include "platform/service_registry.h"
#include "tests/core/keychain_doubles.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class FileSecureStorage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServiceRegistry::instance().resetForTests();
        ASSERT_TRUE(dir.isValid());
        auto store
            = std::make_shared<KeychainFileStore>(QStringLiteral("korvinet_app_config_service"), dir.path());
        // Borrowed: the storage shares ownership of the store, so this stays valid as long as the
        // storage lives.
        files = store.get();
        storage = std::make_unique<SecureStorage>(store);
    }
    // Overrides are shared by the whole process, so they are dropped here even when a test stops
    // half way.
    void TearDown() override { BuiltinConfig::resetOverrides(); }

    bool write(const QString &key, std::optional<QString> value)
    {
        return QCoro::waitFor(secureWrite(key, value, kSecureRetries, storage.get()));
    }
    std::optional<QString> read(const QString &key)
    {
        return QCoro::waitFor(secureRead(key, kSecureRetries, storage.get()));
    }
    std::optional<QJsonValue> readJson(const QString &key)
    {
        return QCoro::waitFor(secureReadJson(key, storage.get()));
    }
    // Reads the item's file directly, giving the encrypted text as it lies on disk.
    QString storedText(const QString &key)
    {
        QFile file(files->itemPath(key));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }
    // Replaces an item's file without encrypting, to plant damaged content.
    void setStoredText(const QString &key, const QString &text)
    {
        QFile file(files->itemPath(key));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    QTemporaryDir dir;
    KeychainFileStore *files = nullptr;
    std::unique_ptr<SecureStorage> storage;
};
} // namespace

TEST_F(FileSecureStorage, ValuesRoundTripEncryptedAndPrivate)
{
    const QString user = QStringLiteral("{\"token\":\"secret-token\",\"name\":\"张三\"}");
    ASSERT_TRUE(write(QStringLiteral("user"), user));
    EXPECT_EQ(read(QStringLiteral("user")), user);
    EXPECT_EQ(readJson(QStringLiteral("user"))->toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("张三"));

    const QString stored = storedText(QStringLiteral("user"));
    EXPECT_FALSE(stored.contains(QStringLiteral("secret-token")));
    // The stored text is two Base64 parts in a row. The first is the 16-byte IV: five groups of
    // three bytes and one byte over make 24 characters ending in "==". The encrypted text follows,
    // and its length is a multiple of four.
    EXPECT_EQ((stored.size() - 24) % 4, 0);
    EXPECT_TRUE(stored.left(24).endsWith(QStringLiteral("==")));
    EXPECT_EQ(secureDecrypt(stored), user);

    const QFileInfo item(files->itemPath(QStringLiteral("user")));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(item.permissions() & others, QFile::Permissions()) << "item readable by others";
    EXPECT_EQ(QFileInfo(files->directory()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
        QFile::Permissions());

    // An empty text is stored (one padding block) and reads back as "".
    ASSERT_TRUE(write(QStringLiteral("homeNotice"), QString()));
    // Padding turns an empty text into one 16-byte block, which is 24 characters of Base64; with
    // the 24 of the IV that makes 48.
    EXPECT_EQ(storedText(QStringLiteral("homeNotice")).size(), 48);
    // This is a present but empty text. An absent item would give nullopt, which does not equal
    // it.
    EXPECT_EQ(read(QStringLiteral("homeNotice")), QString());

    // None deletes.
    EXPECT_TRUE(write(QStringLiteral("user"), std::nullopt));
    EXPECT_EQ(read(QStringLiteral("user")), std::nullopt);
    EXPECT_TRUE(write(QStringLiteral("user"), std::nullopt)) << "deleting an absent key";
}

TEST_F(FileSecureStorage, ItemNamesCannotLeaveTheFolder)
{
    ASSERT_TRUE(write(QStringLiteral("../../escape"), QStringLiteral("x")));
    // The name contains path separators, yet its file must lie directly in the store's folder.
    EXPECT_TRUE(QFileInfo(files->itemPath(QStringLiteral("../../escape"))).absolutePath()
        == QFileInfo(files->directory()).absoluteFilePath());
    EXPECT_EQ(read(QStringLiteral("../../escape")), QStringLiteral("x"));
}

TEST_F(FileSecureStorage, DamagedValuesReadAsEmptyOrNone)
{
    ASSERT_TRUE(write(QStringLiteral("serverConfig"), QStringLiteral("{\"a\":1}")));
    const QString good = storedText(QStringLiteral("serverConfig"));

    struct Case
    {
        const char *name;
        QString stored;
        std::optional<QString> text; // expected secureRead, when it is fixed
    };
    QString otherIv = good;
    // The sixth character becomes Q, or R if it was Q already, so the IV is sure to differ while
    // its Base64 stays valid.
    otherIv[5] = otherIv[5] == 'Q' ? 'R' : 'Q';
    // The value is seven bytes, so it fills one padded block of 24 Base64 characters. Cutting four
    // leaves 20, which decode to 15 bytes and no longer make a whole block.
    const Case cases[] = {
        { "truncated to the IV", good.left(24), QString() },
        { "shorter than the IV", good.left(10), QString() },
        { "cut mid-block", good.left(good.size() - 4), QString() },
        { "not base64", QStringLiteral("*").repeated(good.size()), QString() },
        { "changed IV", otherIv, std::nullopt },
    };
    for (const Case &c : cases) {
        setStoredText(QStringLiteral("serverConfig"), c.stored);
        const auto text = read(QStringLiteral("serverConfig"));
        // A damaged item still reads as a text, empty or garbled. None is kept for items that are
        // absent or could not be read.
        ASSERT_TRUE(text.has_value()) << c.name;
        // With a changed IV the decrypted text is not fixed, so the check is just that the
        // original does not come back.
        if (c.text)
            EXPECT_EQ(*text, *c.text) << c.name;
        else
            EXPECT_NE(*text, QStringLiteral("{\"a\":1}")) << c.name;
        EXPECT_EQ(readJson(QStringLiteral("serverConfig")), std::nullopt) << c.name;
        EXPECT_TRUE(QFile::exists(files->itemPath(QStringLiteral("serverConfig")))) << "kept: " << c.name;
    }

    // This one decrypts properly but is not JSON, so the JSON reader gives none for it as it does
    // for an absent key.
    ASSERT_TRUE(write(QStringLiteral("plain"), QStringLiteral("not json")));
    EXPECT_EQ(readJson(QStringLiteral("plain")), std::nullopt);
    EXPECT_EQ(readJson(QStringLiteral("absent")), std::nullopt);
}

TEST_F(FileSecureStorage, FailedEncryptionKeepsTheStoredValue)
{
    ASSERT_TRUE(write(QStringLiteral("user"), QStringLiteral("old")));
    BuiltinConfig::setOverride(QStringLiteral("storage_key"), QString());
    // Encryption has to fail before the store is touched, or the old value would be lost.
    EXPECT_FALSE(write(QStringLiteral("user"), QStringLiteral("new")));
    // The override goes before the read, because the old value can be decrypted only with the key
    // it was written under.
    BuiltinConfig::resetOverrides();
    EXPECT_EQ(read(QStringLiteral("user")), QStringLiteral("old"));
}

TEST(SecureStorage, KeychainFailuresAreRetriedFiveTimes)
{
    struct Case
    {
        int failures;
        bool written;
        int calls;
    };
    // One attempt and five retries make six calls at most. After 5 failures the sixth call
    // succeeds; with 6 failures all the calls are used up and the operation fails.
    for (const Case c : { Case { 0, true, 1 }, Case { 5, true, 6 }, Case { 6, false, 6 } }) {
        // A new keychain for each row starts the call counts at zero.
        auto keychain = std::make_shared<ScriptedKeychain>();
        SecureStorage storage(keychain);
        keychain->failuresLeft = c.failures;
        EXPECT_EQ(
            QCoro::waitFor(secureWrite(QStringLiteral("k"), QStringLiteral("v"), kSecureRetries, &storage)),
            c.written)
            << c.failures;
        EXPECT_EQ(keychain->writes, c.calls) << c.failures;

        keychain->failuresLeft = c.failures;
        const auto value = QCoro::waitFor(secureRead(QStringLiteral("k"), kSecureRetries, &storage));
        EXPECT_EQ(value.has_value(), c.written) << c.failures;
        // In the last row nothing was stored, so a missing value alone would prove little; the six
        // calls show that the read was retried.
        EXPECT_EQ(keychain->reads, c.calls) << c.failures;
    }
}

TEST(SecureStorage, WithoutAStorageWritesFailAndReadsAreNone)
{
    // With no storage passed, the calls below look in the registry, which this leaves empty.
    ServiceRegistry::instance().resetForTests();
    EXPECT_FALSE(QCoro::waitFor(secureWrite(QStringLiteral("k"), QStringLiteral("v"))));
    EXPECT_EQ(QCoro::waitFor(secureRead(QStringLiteral("k"))), std::nullopt);
}

TEST(SecureStorage, WritesOfOneKeyLandInOrder)
{
    auto keychain = std::make_shared<ScriptedKeychain>();
    // The first write is the slowest: unordered, it would land last.
    keychain->writeDelay = [](int n) { return std::chrono::milliseconds(n == 0 ? 60 : 0); };
    SecureStorage storage(keychain);
    // None of the three is awaited before the others have been asked, so they are all in flight
    // together.
    auto first = secureWrite(QStringLiteral("node"), QStringLiteral("first"), kSecureRetries, &storage);
    auto second = secureWrite(QStringLiteral("node"), QStringLiteral("second"), kSecureRetries, &storage);
    // A removal of another key runs alongside and must finish too.
    auto removal = storage.remove(QStringLiteral("other"));
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_TRUE(QCoro::waitFor(std::move(second)));
    EXPECT_TRUE(QCoro::waitFor(std::move(removal)));
    EXPECT_EQ(QCoro::waitFor(secureRead(QStringLiteral("node"), kSecureRetries, &storage)),
        QStringLiteral("second"));
}

// A read asked while a slow write or delete of its key is under way gets
// what that write or delete leaves, not the value before it.
TEST(SecureStorage, AReadWaitsForTheWritesAndDeletesAskedBeforeIt)
{
    struct Case
    {
        const char *name;
        std::optional<QString> value;
    };
    // Writing nullopt deletes, so one secureWrite call serves both rows.
    for (const Case &c : { Case { "write", QStringLiteral("new") }, Case { "delete", std::nullopt } }) {
        SCOPED_TRACE(c.name);
        auto keychain = std::make_shared<ScriptedKeychain>();
        SecureStorage storage(keychain);
        const QString key = QStringLiteral("password");
        // Stored before the delays are set. A read that did not wait would return this old value.
        ASSERT_TRUE(QCoro::waitFor(secureWrite(key, QStringLiteral("old"), kSecureRetries, &storage)));
        keychain->writeDelay = [](int) { return std::chrono::milliseconds(60); };
        keychain->removeDelay = std::chrono::milliseconds(60);
        // Left unawaited on purpose, so that the read below is asked while the 60 ms change is
        // still running.
        auto change = secureWrite(key, c.value, kSecureRetries, &storage);
        EXPECT_EQ(QCoro::waitFor(secureRead(key, kSecureRetries, &storage)), c.value);
        EXPECT_TRUE(QCoro::waitFor(std::move(change)));
    }
}

TEST_F(FileSecureStorage, SaveUserGoesToTheRegisteredStorage)
{
    // Ownership passes to the registry, which leaves the fixture's pointer null.
    ServiceRegistry::instance().registerInstance<SecureStorage>(storage.release());
    User user;
    user.token = QStringLiteral("tok");
    user.name = QStringLiteral("alice");
    saveUser(user);
    // saveUser does not wait; the write lands on the event loop.
    std::optional<QJsonValue> stored;
    QElapsedTimer waited;
    waited.start();
    // Polls for up to ten seconds. qWait runs the event loop, without which the write would not
    // get done.
    while (!stored && waited.elapsed() < 10000) {
        QTest::qWait(5);
        // No storage is named, so this reads through the registered one, the same that saveUser
        // has to use.
        stored = QCoro::waitFor(secureReadJson(QStringLiteral("user")));
    }
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(User::fromJson(stored->toObject()).name, QStringLiteral("alice"));
    // Leaves no registered storage behind for the tests that follow.
    ServiceRegistry::instance().resetForTests();
}

TEST(SecureStorage, TestsGetTheFileStoreNamedAfterTheAppId)
{
    const std::unique_ptr<SecureStorage> storage
        = QCoro::waitFor(SecureStorage::open(QStringLiteral("tesmo")));
    // The service name is the app id followed by a fixed ending, so "tesmo" gives
    // "tesmo_app_config_service".
    EXPECT_EQ(storage->store().serviceName(), QStringLiteral("tesmo_app_config_service"));
    // A pointer cast gives null for another type, so this shows that open() chose the file store
    // and not the system's keychain.
    EXPECT_NE(dynamic_cast<KeychainFileStore *>(&storage->store()), nullptr);
}
