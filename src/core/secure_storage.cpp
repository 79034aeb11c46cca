/*
 * Puts encrypted values into the keychain and gets them back. The free functions pick a storage,
 * the one passed in or else the registered one, take its lock for the key, then call its
 * KeychainStore and try again on failure. secureReadJson, saveUser and remove all go through them.
 */
#include "core/secure_storage.h"

#include "core/aes_cipher.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "core/user.h"
#include "platform/async_mutex.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QPointer>

SecureStorage::SecureStorage(std::shared_ptr<KeychainStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{ }

QString SecureStorage::serviceNameFor(const QString &appId)
{
    // The id "shop" gives "shop_app_config_service". With another suffix, values stored earlier
    // would no longer be found.
    return appId + QStringLiteral("_app_config_service");
}

QCoro::Task<std::unique_ptr<SecureStorage>> SecureStorage::open(const QString &appId)
{
    std::shared_ptr<KeychainStore> store = co_await KeychainStore::open(serviceNameFor(appId));
    co_return std::make_unique<SecureStorage>(std::move(store));
}

SecureStorage *SecureStorage::registered()
{
    return ServiceRegistry::instance().find<SecureStorage>();
}

AsyncMutex &SecureStorage::keyLock(const QString &key)
{
    // A new key gets an empty slot here, filled just below. The mutex sits behind a shared_ptr, so
    // it stays in place when the hash grows.
    auto &lock = m_locks[key];
    if (!lock)
        lock = std::make_shared<AsyncMutex>();
    return *lock;
}

QCoro::Task<bool> SecureStorage::remove(const QString &key)
{
    return secureWrite(key, std::nullopt, kSecureRetries, this);
}

QCoro::Task<bool> secureWrite(QString key, std::optional<QString> value, int retries, SecureStorage *storage)
{
    if (!storage)
        storage = SecureStorage::registered();
    if (!storage)
        co_return false;
    // The storage can be destroyed while this coroutine is suspended; the pointer then turns null,
    // which every attempt checks first.
    QPointer<SecureStorage> alive(storage);
    std::optional<QString> stored;
    if (value) {
        stored = secureEncrypt(*value);
        // Keep what is stored rather than lose it to a failed encryption.
        if (stored->isEmpty())
            co_return false;
    }
    // Held through all attempts, so no other write of the key gets in between two tries.
    auto guard = co_await storage->keyLock(key).lock();
    // Retries come on top of the first try: 5 allows six attempts, a negative number still allows
    // one.
    for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
        if (!alive)
            co_return false;
        // Both stores replace an item whole, so no delete runs first and a
        // read never finds the key missing half way through a write.
        KeychainReply reply;
        if (stored)
            reply = co_await storage->store().write(key, *stored);
        else
            reply = co_await storage->store().remove(key);
        if (!reply.failed())
            co_return true;
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> secureRead(QString key, int retries, SecureStorage *storage)
{
    if (!storage)
        storage = SecureStorage::registered();
    if (!storage)
        co_return std::nullopt;
    QPointer<SecureStorage> alive(storage);
    // Behind the writes and deletes of the key asked before it: a read just
    // after a sign-out must not find the password the delete is removing.
    auto guard = co_await storage->keyLock(key).lock();
    for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
        if (!alive)
            co_return std::nullopt;
        const KeychainReply reply = co_await storage->store().read(key);
        // An absent key is an answer, not a failure, so it ends the loop at once.
        if (reply.status == KeychainReply::Status::NotFound)
            co_return std::nullopt;
        if (reply.ok())
            co_return secureDecrypt(reply.value);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonValue>> secureReadJson(QString key, SecureStorage *storage)
{
    const std::optional<QString> text = co_await secureRead(key, kSecureRetries, storage);
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return tryParseJson(*text);
}

void saveUser(const User &user)
{
    const QString text = encodeJson(user.toJson());
    // The text is already made, so later changes to the user do not reach this write.
    spawnGuarded(secureWrite(QStringLiteral("user"), text));
}

void SecureStorage::registerForAppId()
{
    ServiceRegistry::instance().registerAsync<SecureStorage>(
        []() -> QCoro::Task<SecureStorage *> {
            // The app id is read when the factory runs, not at registration.
            std::unique_ptr<SecureStorage> storage = co_await SecureStorage::open(AppValues::appId());
            co_return storage.release();
        },
        { ServiceRegistry::key<PrefsStore>() });
}
