/*
 * Stores each keychain item as the whole UTF-8 content of one file, in a folder named after the
 * service. Reading, writing and removing work out the path on the calling thread, then do the file
 * work in a QtConcurrent job that captures only copies, so the job touches no member of the store.
 * The coroutine awaits the job and passes on its reply, with I/O errors carried as text.
 */
#include "platform/keychain_file_store.h"

#include "platform/private_files.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {
// Item and service names become file names: plain names stay readable,
// anything else (slashes, dots, other scripts) is hex-encoded so a name can
// never leave the folder.
QString safeFileName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,100}$"));
    if (plain.match(name).hasMatch())
        return name;
    // For example, "a.b" becomes "x612e62", and an empty name becomes just "x".
    return QStringLiteral("x") + QString::fromLatin1(name.toUtf8().toHex());
}

constexpr QFile::Permissions kOwnerFile = PrivateFiles::kFileMode;
} // namespace

KeychainFileStore::KeychainFileStore(QString serviceName, QString rootDir)
    : KeychainStore(std::move(serviceName))
{
    if (rootDir.isEmpty())
        rootDir
            = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/keychain");
    // The accessor is called through this because the parameter of the same name hides it and has
    // already been moved from.
    m_dir = rootDir + QLatin1Char('/') + safeFileName(this->serviceName());
    // What a killed write left beside the items goes, on a worker.
    PrivateFiles::removeStaleSaveTemporaries(m_dir, QStringLiteral("[A-Za-z0-9_-]+\\.item"));
}

QString KeychainFileStore::itemPath(const QString &key) const
{
    return m_dir + QLatin1Char('/') + safeFileName(key) + QStringLiteral(".item");
}

QCoro::Task<KeychainReply> KeychainFileStore::read(QString key)
{
    const QString path = itemPath(key);
    QFuture<KeychainReply> job = QtConcurrent::run([path]() -> KeychainReply {
        QFile file(path);
        // Tested before opening, so that an absent item is told apart from one that cannot be
        // read.
        if (!file.exists())
            return KeychainReply::missing();
        if (!file.open(QIODevice::ReadOnly))
            return KeychainReply::failure(file.errorString());
        return KeychainReply::found(QString::fromUtf8(file.readAll()));
    });
    const KeychainReply reply = co_await job;
    co_return reply;
}

QCoro::Task<KeychainReply> KeychainFileStore::write(QString key, QString value)
{
    const QString dir = m_dir;
    const QString path = itemPath(key);
    QFuture<KeychainReply> job = QtConcurrent::run([dir, path, value]() -> KeychainReply {
        // Done on each write, since the folder may not exist yet; reading and removing simply take
        // a missing folder for a missing item.
        if (!PrivateFiles::makeFolder(dir))
            return KeychainReply::failure(QStringLiteral("cannot create the keychain folder"));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return KeychainReply::failure(file.errorString());
        // Set before the value goes in, so that the content is not first written under the file's
        // initial mode.
        file.setPermissions(kOwnerFile);
        file.write(value.toUtf8());
        // write() needs no check of its own: QSaveFile remembers a write error and commit() then
        // fails, leaving the previous item in place.
        if (!file.commit())
            return KeychainReply::failure(file.errorString());
        QFile::setPermissions(path, kOwnerFile);
        return KeychainReply::done();
    });
    const KeychainReply reply = co_await job;
    co_return reply;
}

QCoro::Task<KeychainReply> KeychainFileStore::remove(QString key)
{
    const QString path = itemPath(key);
    QFuture<KeychainReply> job = QtConcurrent::run([path]() -> KeychainReply {
        QFile file(path);
        if (!file.exists() || file.remove())
            return KeychainReply::done();
        return KeychainReply::failure(file.errorString());
    });
    const KeychainReply reply = co_await job;
    co_return reply;
}
