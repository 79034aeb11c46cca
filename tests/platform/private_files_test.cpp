/*
 * Writes through the folder helper, the analytics sink, the keychain store and the disk cache,
 * then reads the modes back from the file system. Each test works inside its own temporary folder,
 * and leaveOpen plants files and folders with wide modes to show whether they get tightened. An
 * empty result from looseModes is the pass.
 */
#include "platform/analytics_file_sink.h"
#include "platform/keychain_file_store.h"
#include "platform/private_disk_cache.h"
#include "platform/private_files.h"
#include "tests/support/file_modes.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QNetworkCacheMetaData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Everything the client writes for its user is private, under the usual
// umask of 022 and whatever an older build left behind.
class PrivateModes : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // A file or folder as an older build left it.
    void leaveOpen(const QString &relative, bool folder)
    {
        if (folder) {
            ASSERT_TRUE(QDir().mkpath(path(relative)));
            // chmod is not cut by the umask, so the folder has exactly 0755 whatever umask is in
            // force; the same holds for the file's 0644 below.
            ASSERT_EQ(::chmod(QFile::encodeName(path(relative)).constData(), 0755), 0);
        } else {
            QFile file(path(relative));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path(relative)).constData(), 0644), 0);
        }
    }

    // Declared before m_dir, so it is built first and destroyed last. Under 022 a folder asked for
    // with 0777 comes out as 0755 and a file asked for with 0666 as 0644, so code that relies on
    // the defaults fails these tests.
    ScopedUmask m_umask { 022 };
    QTemporaryDir m_dir;
};

TEST_F(PrivateModes, FoldersAreMadeForTheUserAloneAndOlderOnesAreClosed)
{
    // A folder above that the client did not make keeps its mode.
    leaveOpen(QStringLiteral("home"), true);
    ASSERT_TRUE(PrivateFiles::makeFolder(path(QStringLiteral("home/share/korvinet/keychain"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("home"))), 0755);
    EXPECT_EQ(looseModes(path(QStringLiteral("home/share"))), "");

    leaveOpen(QStringLiteral("old/korvinet"), true);
    // Here the old folder is the one asked for, not a parent of it, so its 0755 is narrowed to
    // 0700.
    ASSERT_TRUE(PrivateFiles::makeFolder(path(QStringLiteral("old/korvinet"))));
    EXPECT_EQ(modeOf(path(QStringLiteral("old/korvinet"))), 0700);

    // A path that runs through a plain file cannot become a folder, and an empty path names none:
    // both must return false.
    leaveOpen(QStringLiteral("a-file"), false);
    EXPECT_FALSE(PrivateFiles::makeFolder(path(QStringLiteral("a-file/below"))));
    EXPECT_FALSE(PrivateFiles::makeFolder(QString()));
}

TEST_F(PrivateModes, AnalyticsLinesArePrivate)
{
    {
        // The inner scope destroys the sink before the modes are read, so whatever it writes on
        // closing is covered.
        AnalyticsFileSink sink(path(QStringLiteral("support/korvinet/analytics.jsonl")));
        sink.setUserId(QStringLiteral("u-1"));
        sink.logEvent(QStringLiteral("app_open"), {});
    }
    EXPECT_EQ(looseModes(path(QStringLiteral("support"))), "");

    leaveOpen(QStringLiteral("older.jsonl"), false);
    {
        AnalyticsFileSink sink(path(QStringLiteral("older.jsonl")));
        sink.logEvent(QStringLiteral("app_open"), {});
    }
    EXPECT_EQ(modeOf(path(QStringLiteral("older.jsonl"))), 0600);
}

// The mode is set when the file is opened, not again for every event: a
// mode changed after the first line stays as it was made.
TEST_F(PrivateModes, AnalyticsModeIsSetOnceAtOpen)
{
    const QString file = path(QStringLiteral("once.jsonl"));
    AnalyticsFileSink sink(file);
    sink.logEvent(QStringLiteral("app_open"), {});
    sink.flush();
    ASSERT_EQ(modeOf(file), 0600);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    sink.logEvent(QStringLiteral("app_open"), {});
    // The sink is still alive here, so its lines must be flushed before the file is read back
    // through a second handle.
    sink.flush();
    EXPECT_EQ(modeOf(file), 0640);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll().count('\n'), 2) << "both lines written";
}

TEST_F(PrivateModes, KeychainFoldersAndItemsArePrivate)
{
    KeychainFileStore store(QStringLiteral("svc"), path(QStringLiteral("data/korvinet/keychain")));
    const KeychainReply reply = QCoro::waitFor(store.write(QStringLiteral("user"), QStringLiteral("x")));
    ASSERT_TRUE(reply.ok()) << reply.error.toStdString();
    EXPECT_EQ(looseModes(path(QStringLiteral("data"))), "");
}

TEST_F(PrivateModes, DiskCacheFoldersAndEntriesArePrivate)
{
    const QString root = path(QStringLiteral("cache/images"));
    PrivateDiskCache cache(root);
    const struct
    {
        const char *url;
        const char *type;
        // False means that prepare() must return null for this entry.
        bool keptOnDisk;
    } entries[] = {
        { "http://127.0.0.1/a.png", "image/png", true },
        { "http://127.0.0.1/b", nullptr, true },
        // Qt would write a compressed text entry itself, with the umask's mode.
        { "http://127.0.0.1/c.txt", "text/plain", false },
    };
    for (const auto &entry : entries) {
        QNetworkCacheMetaData meta;
        meta.setUrl(QUrl(QString::fromLatin1(entry.url)));
        meta.setSaveToDisk(true);
        // The length matches the five bytes written below.
        QNetworkCacheMetaData::RawHeaderList headers { { "Content-Length", "5" } };
        if (entry.type)
            headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(entry.type)));
        meta.setRawHeaders(headers);
        QIODevice *device = cache.prepare(meta);
        ASSERT_EQ(device != nullptr, entry.keptOnDisk) << entry.url;
        if (!device)
            continue;
        device->write("bytes");
        cache.insert(device);
        // The cache took the device over in insert(); data() hands out another one that the caller
        // must delete, hence the unique_ptr.
        std::unique_ptr<QIODevice> stored(cache.data(meta.url()));
        ASSERT_NE(stored, nullptr) << entry.url;
        EXPECT_EQ(stored->readAll(), QByteArray("bytes"));
    }
    EXPECT_EQ(looseModes(path(QStringLiteral("cache"))), "");
}
