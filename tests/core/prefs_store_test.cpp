/*
 * Runs the preference store in its two modes, over a JSON file and over one JSON map kept as a
 * single value in SecureStorage. The parameterised tests open a store, change it, drop it and open
 * another over the same file or keychain, so what the second one reads is what the first one
 * saved. The other tests cover what belongs to one mode, such as retries, damaged files and file
 * permissions, and the end of a store with a save still waiting. The last one also starts a
 * KeychainFileStore, since both stores clear up the temporaries of interrupted saves.
 */
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/keychain_file_store.h"
#include "platform/service_registry.h"
#include "tests/core/keychain_doubles.h"
#include "tests/support/file_modes.h"
#include "tests/support/task_wait.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
enum class Mode { File, Fallback };

// One "installation": a settings file path and a keychain that survive
// restarts of the store.
class PrefsStoreTest : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        // The registry is one shared instance, so it is reset to keep services registered by other
        // tests out of this one.
        ServiceRegistry::instance().resetForTests();
        ASSERT_TRUE(dir.isValid());
        keychain = std::make_shared<ScriptedKeychain>();
        storage = std::make_unique<SecureStorage>(keychain);
    }

    // Opens a new store over the fixture's file or keychain, as a restart would. The mode is
    // checked because open() can itself return a fallback store, which would let a File case pass
    // without touching the file. reload() is awaited so that the stored values are in memory
    // before a test reads them.
    std::unique_ptr<PrefsStore> start()
    {
        auto store = GetParam() == Mode::File ? PrefsStore::open(dir.filePath(QStringLiteral("prefs.json")))
                                              : PrefsStore::openFallback(storage.get());
        EXPECT_EQ(store->isFallback(), GetParam() == Mode::Fallback);
        QCoro::waitFor(store->reload());
        return store;
    }

    QTemporaryDir dir;
    // Shared with storage, and kept here so that tests can script delays and count calls.
    std::shared_ptr<ScriptedKeychain> keychain;
    // Fallback stores get this as a raw pointer, so it must outlive them; stores are locals of the
    // tests and go before the fixture does.
    std::unique_ptr<SecureStorage> storage;
};
} // namespace

TEST_P(PrefsStoreTest, TypedValuesSurviveARestart)
{
    {
        // The block ends this store's life before the next one opens, so nothing can be carried
        // over in memory.
        auto store = start();
        EXPECT_TRUE(store->getKeys().isEmpty());
        EXPECT_EQ(store->getString(QStringLiteral("langCode")), std::nullopt);
        EXPECT_TRUE(QCoro::waitFor(store->setString(QStringLiteral("langCode"), QStringLiteral("zh_hans"))));
        EXPECT_TRUE(QCoro::waitFor(store->setBool(QStringLiteral("privacyPolicyAgreed"), true)));
        // The number does not fit in 32 bits, so a store that narrowed integers would return a
        // different one.
        EXPECT_TRUE(QCoro::waitFor(store->setInt(QStringLiteral("appLaunchTime"), 1735787045123)));
        EXPECT_TRUE(QCoro::waitFor(
            store->setStringList(QStringLiteral("bookmarks"), { QStringLiteral("a"), QStringLiteral("b") })));
        // Set and then removed, so its absence after the restart shows that the removal was saved
        // too.
        EXPECT_TRUE(QCoro::waitFor(store->setString(QStringLiteral("gone"), QStringLiteral("x"))));
        EXPECT_TRUE(QCoro::waitFor(store->remove(QStringLiteral("gone"))));
        QCoro::waitFor(store->flush());
    }
    auto store = start();
    EXPECT_EQ(store->getKeys(),
        (QSet<QString> { QStringLiteral("langCode"), QStringLiteral("privacyPolicyAgreed"),
            QStringLiteral("appLaunchTime"), QStringLiteral("bookmarks") }));
    EXPECT_EQ(store->getString(QStringLiteral("langCode")), QStringLiteral("zh_hans"));
    EXPECT_EQ(store->getBool(QStringLiteral("privacyPolicyAgreed")), true);
    EXPECT_EQ(store->getInt(QStringLiteral("appLaunchTime")), 1735787045123);
    EXPECT_EQ(store->getStringList(QStringLiteral("bookmarks")), (QStringList { "a", "b" }));
    EXPECT_FALSE(store->containsKey(QStringLiteral("gone")));
    if (GetParam() == Mode::File)
        EXPECT_EQ(keychain->writes + keychain->reads, 0) << "the file store touched the keychain";

    // Reads do not convert between types.
    struct Mismatch
    {
        const char *key;
        std::function<void()> read;
    };
    // Each row asks for a key that exists with the getter of another type. That must throw,
    // whereas an absent key gives nullopt, as checked before the first write above.
    const Mismatch mismatches[] = {
        { "text as bool", [&] { store->getBool(QStringLiteral("langCode")); } },
        { "bool as integer", [&] { store->getInt(QStringLiteral("privacyPolicyAgreed")); } },
        { "integer as text", [&] { store->getString(QStringLiteral("appLaunchTime")); } },
        { "list as text", [&] { store->getString(QStringLiteral("bookmarks")); } },
        { "text as list", [&] { store->getStringList(QStringLiteral("langCode")); } },
    };
    for (const Mismatch &m : mismatches)
        EXPECT_THROW(m.read(), PrefsTypeError) << m.key;
}

TEST_P(PrefsStoreTest, UntypedListsAreReadAsTexts)
{
    // A list written by another build may hold numbers and booleans.
    const QByteArray map = R"({"bookmarks":["x",2,true]})";
    if (GetParam() == Mode::File) {
        QFile file(dir.filePath(QStringLiteral("prefs.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(map);
    } else {
        // In fallback mode the whole map is one secure value under this key, so the text is
        // planted there before the store starts.
        ASSERT_TRUE(QCoro::waitFor(secureWrite(
            QStringLiteral("SharedPreferences"), QString::fromLatin1(map), kSecureRetries, storage.get())));
    }
    auto store = start();
    auto list = store->getStringList(QStringLiteral("bookmarks"));
    // The number 2 becomes "2" and the boolean true becomes "true"; unlike the scalar getters, the
    // list getter converts its elements.
    EXPECT_EQ(list, (QStringList { "x", "2", "true" }));
    // The caller's list is its own copy. If it shared the store's, the next read would have four
    // entries.
    list->append(QStringLiteral("changed by the caller"));
    EXPECT_EQ(store->getStringList(QStringLiteral("bookmarks"))->size(), 3);
}

TEST_P(PrefsStoreTest, ManyWritesCoalesceAndTheLatestLandsLast)
{
    auto store = start();
    // The first keychain write takes 40 ms, long enough for the other five changes to queue up
    // behind it. They can then go out together in one more write, hence the limit of two.
    if (GetParam() == Mode::Fallback)
        keychain->writeDelay = [](int n) { return std::chrono::milliseconds(n == 0 ? 40 : 0); };
    std::vector<QCoro::Task<bool>> writes;
    // A QCoro task starts running when it is called, so all six changes are under way before the
    // first one is awaited.
    for (int i = 1; i <= 6; ++i)
        writes.push_back(store->setInt(QStringLiteral("counter"), i));
    // Each caller gets true, including those whose value was overtaken by a later one within the
    // same save.
    for (auto &write : writes)
        EXPECT_TRUE(QCoro::waitFor(std::move(write)));
    if (GetParam() == Mode::Fallback)
        EXPECT_LE(keychain->writes, 2) << "saves did not coalesce";
    // The old store is dropped first, so 6 has to come from the file or keychain and not from its
    // memory.
    store.reset();
    EXPECT_EQ(start()->getInt(QStringLiteral("counter")), 6);
}

INSTANTIATE_TEST_SUITE_P(BothModes, PrefsStoreTest, ::testing::Values(Mode::File, Mode::Fallback),
    [](const auto &info) { return info.param == Mode::File ? "File" : "Fallback"; });

TEST(PrefsStoreFallback, MapIsTheSecureValueAndFailedSavesCatchUp)
{
    ServiceRegistry::instance().resetForTests();
    auto keychain = std::make_shared<ScriptedKeychain>();
    SecureStorage storage(keychain);
    auto store = PrefsStore::openFallback(&storage);
    QCoro::waitFor(store->reload());

    ASSERT_TRUE(QCoro::waitFor(store->setBool(QStringLiteral("privacyPolicyAgreed"), true)));
    // Read past the store, straight from SecureStorage, to pin the saved form: one JSON object
    // with the keys at its top level.
    const auto blob = QCoro::waitFor(secureReadJson(QStringLiteral("SharedPreferences"), &storage));
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(blob->toObject(), (QJsonObject { { QStringLiteral("privacyPolicyAgreed"), true } }));

    // Removing an absent key still saves the map.
    const int before = keychain->writes;
    EXPECT_TRUE(QCoro::waitFor(store->remove(QStringLiteral("never-set"))));
    EXPECT_EQ(keychain->writes, before + 1);

    // A save that keeps failing reports false; the change stays in memory
    // and the next good save writes it with everything else.
    keychain->failuresLeft = 6;
    EXPECT_FALSE(QCoro::waitFor(store->setString(QStringLiteral("host"), QStringLiteral("h1"))));
    EXPECT_EQ(store->getString(QStringLiteral("host")), QStringLiteral("h1"));
    // This save writes the whole map, so it also carries the host value that the failed save left
    // in memory.
    EXPECT_TRUE(QCoro::waitFor(store->setInt(QStringLiteral("n"), 1)));
    auto restarted = PrefsStore::openFallback(&storage);
    QCoro::waitFor(restarted->reload());
    EXPECT_EQ(restarted->getString(QStringLiteral("host")), QStringLiteral("h1"));
    EXPECT_EQ(restarted->getBool(QStringLiteral("privacyPolicyAgreed")), true);
}

TEST(PrefsStoreFile, UnopenableFileSelectsFallbackAndDamagedFileIsKept)
{
    ServiceRegistry::instance().resetForTests();
    QTemporaryDir dir;
    // A plain file where a folder is needed makes the path impossible to open even for root, whom
    // file permissions would not stop.
    QFile blocker(dir.filePath(QStringLiteral("not-a-dir")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(PrefsStore::open(dir.filePath(QStringLiteral("not-a-dir/prefs.json")))->isFallback());

    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The closing brace is left out, so the text does not parse.
    damaged.write("{\"langCode\": \"en\"");
    damaged.close();
    auto store = PrefsStore::open(path);
    // Damage alone does not select the fallback: the store starts empty on the same path, and the
    // unreadable content is kept beside it under .bad.
    EXPECT_FALSE(store->isFallback());
    EXPECT_TRUE(store->getKeys().isEmpty());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad")));
    EXPECT_TRUE(QCoro::waitFor(store->setString(QStringLiteral("langCode"), QStringLiteral("en"))));
    // Read without reload(): in file mode, open() has already loaded the values.
    EXPECT_EQ(PrefsStore::open(path)->getString(QStringLiteral("langCode")), QStringLiteral("en"));
}

// Private from the moment the store opens it, not only after the first save.
TEST(PrefsStoreFile, FileAndFoldersArePrivateFromTheStart)
{
    // Under this mask new files would normally come out as 0644 and folders as 0755, so private
    // modes can only come from the store's own doing.
    ScopedUmask umask(022);
    ServiceRegistry::instance().resetForTests();
    QTemporaryDir dir;
    // Neither folder of this path exists yet, so the store has to create both.
    const QString fresh = dir.filePath(QStringLiteral("config/korvinet/prefs.json"));
    auto store = PrefsStore::open(fresh);
    ASSERT_FALSE(store->isFallback());
    EXPECT_EQ(looseModes(dir.filePath(QStringLiteral("config"))), "");

    // A file an older build left open to others.
    const QString older = dir.filePath(QStringLiteral("prefs.json"));
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"langCode": "en"})");
    }
    // Set explicitly, so that the starting mode does not depend on the mask.
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0644), 0);
    auto reopened = PrefsStore::open(older);
    EXPECT_EQ(reopened->getString(QStringLiteral("langCode")), QStringLiteral("en"));
    // No save has happened since the file was reopened, so open() itself must have tightened the
    // mode.
    EXPECT_EQ(modeOf(older), 0600);
}

// A save waiting for the one in progress ends with the store, not from an
// event loop that may never run again.
TEST(PrefsStoreEnd, AWaitingSaveEndsWithTheStore)
{
    QTemporaryDir dir;
    std::unique_ptr<PrefsStore> store = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json")));
    auto first = store->setString(QStringLiteral("a"), QStringLiteral("1"));
    // Asked while the first save is still in progress, so this one has to wait for its turn.
    auto second = store->setString(QStringLiteral("b"), QStringLiteral("2"));
    ASSERT_FALSE(second.isReady()) << "waits for the save in progress";
    // No event loop runs between this and the next check, so the waiting task can only be
    // completed by the store's destructor.
    store.reset();
    EXPECT_TRUE(second.isReady());
    // Awaited so that the first save is over before its folder is deleted; its result is left
    // open.
    QCoro::waitFor(std::move(first));
}

// A save killed half way leaves "<file>.XXXXXX" beside the file. The next
// start of each store removes those of its own that are old enough not to
// be a save in progress, and nothing else.
TEST(StaleSaveTemporaries, TheNextStartRemovesThoseOfItsOwnFiles)
{
    ServiceRegistry::instance().resetForTests();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString items = dir.filePath(QStringLiteral("keychain/svc"));
    ASSERT_TRUE(QDir().mkpath(items));
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    struct Row
    {
        QString path;
        // Rows marked stale get a modification time one hour back; goes tells whether the file
        // must be removed.
        bool stale;
        bool goes;
    };
    // A leftover is the store's file name, a dot and exactly six letters or digits. Ab3xYz fits
    // and goes; Ab3xYz1 has seven, Ab3x has four, and Zz9-99 has a hyphen, so they stay. Fresh1
    // has the right shape but is too new, and other.json and token.other are not names these
    // stores save under.
    const QList<Row> rows = {
        { dir.filePath("prefs.json.Ab3xYz"), true, true },
        { dir.filePath("prefs.json.q1W2e3"), true, true },
        { dir.filePath("prefs.json.Ab3xYz1"), true, false },
        { dir.filePath("prefs.json.Ab3x"), true, false },
        { dir.filePath("prefs.json.bad"), true, false },
        { dir.filePath("prefs.json.Zz9-99"), true, false },
        { dir.filePath("other.json.Ab3xYz"), true, false },
        { dir.filePath("prefs.json.Fresh1"), false, false },
        { items + "/token.item.Ab3xYz", true, true },
        { items + "/x6e616d65.item.K9k9K9", true, true },
        { items + "/token.item", true, false },
        { items + "/token.item.Fresh1", false, false },
        { items + "/token.other.Ab3xYz", true, false },
    };
    for (const Row &row : rows) {
        QFile file(row.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << row.path.toStdString();
        file.write("half");
        // Flushed before the time is set, because a write left for closing would make the file
        // look new again.
        file.flush();
        if (row.stale)
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Someone else's file of the same shape is not ours to remove.
    const QString foreign = dir.filePath("prefs.json.Other1");
    {
        QFile file(foreign);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Giving a file to another user takes root. Without it the foreign file still belongs to this
    // user, so nothing is claimed about it at the end.
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 4242, 4242), 0);

    auto prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json")));
    ASSERT_FALSE(prefs->isFallback());
    KeychainFileStore keychain(QStringLiteral("svc"), dir.filePath(QStringLiteral("keychain")));
    // Looks just at the rows that must go, so the wait can end as soon as they are gone.
    const auto gone = [&rows] {
        for (const Row &row : rows)
            if (row.goes && QFile::exists(row.path))
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(gone, 3000));
    // The wait above ends with the expected removals. This extra time lets a wrong one show before
    // the remaining files are checked.
    settle(50);
    for (const Row &row : rows)
        EXPECT_EQ(QFile::exists(row.path), !row.goes) << row.path.toStdString();
    if (root)
        EXPECT_TRUE(QFile::exists(foreign));
}
