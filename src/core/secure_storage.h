#pragma once

#include "platform/keychain_store.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AsyncMutex;
class User;

// The keychain service of the app's secure values. Every value is encrypted
// with the storage cipher before it reaches the keychain. Writes and
// deletes of one key run one after another, in the order they were asked,
// and a read of the key waits for those asked before it.
class SecureStorage : public QObject
{
    Q_OBJECT
public:
    explicit SecureStorage(std::shared_ptr<KeychainStore> store, QObject *parent = nullptr);

    static QString serviceNameFor(const QString &appId);
    // A storage on the keychain service of appId.
    static QCoro::Task<std::unique_ptr<SecureStorage>> open(const QString &appId);

    // The storage in the service registry when it is ready, else nullptr.
    static SecureStorage *registered();
    // Registers the storage on the keychain of the app id in use, replacing
    // any earlier one. The id is a setting, so the storage is made once the
    // settings store is ready; waitFor<SecureStorage>() waits for it.
    static void registerForAppId();

    KeychainStore &store() const { return *m_store; }
    AsyncMutex &keyLock(const QString &key);

    // Deletes one value. False on a keychain failure.
    QCoro::Task<bool> remove(const QString &key);

private:
    std::shared_ptr<KeychainStore> m_store;
    QHash<QString, std::shared_ptr<AsyncMutex>> m_locks;
};

constexpr int kSecureRetries = 5;

// Encrypts value and stores it under key (none deletes it). True when
// stored or deleted; false when the keychain kept failing, when there is no
// storage, or when encryption failed (then the old value stays).
QCoro::Task<bool> secureWrite(QString key, std::optional<QString> value, int retries = kSecureRetries,
    SecureStorage *storage = nullptr);
// The decrypted value: "" when it cannot be decrypted, none when the key is
// absent or the keychain kept failing.
QCoro::Task<std::optional<QString>> secureRead(
    QString key, int retries = kSecureRetries, SecureStorage *storage = nullptr);
// The decoded JSON of a value; none when absent, undecryptable or not JSON.
QCoro::Task<std::optional<QJsonValue>> secureReadJson(QString key, SecureStorage *storage = nullptr);
// Starts writing the user under "user" and does not wait.
void saveUser(const User &user);
