#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// What one keychain call gave back. A platform error (locked keychain, lost
// connection to the secret service, an unwritable store) is retried by the
// callers; a missing entry is not an error.
struct KeychainReply
{
    enum class Status { Ok, NotFound, Error };
    Status status = Status::Ok;
    QString value;
    QString error;

    bool ok() const { return status == Status::Ok; }
    bool failed() const { return status == Status::Error; }
    static KeychainReply found(QString value) { return { Status::Ok, std::move(value), {} }; }
    static KeychainReply missing() { return { Status::NotFound, {}, {} }; }
    static KeychainReply done() { return { Status::Ok, {}, {} }; }
    static KeychainReply failure(QString error) { return { Status::Error, {}, std::move(error) }; }
};

// Items of one keychain service, addressed by name. Items are only readable
// by the user that wrote them; values are never logged.
class KeychainStore
{
public:
    explicit KeychainStore(QString serviceName)
        : m_serviceName(std::move(serviceName))
    { }
    virtual ~KeychainStore() = default;

    const QString &serviceName() const { return m_serviceName; }

    virtual QCoro::Task<KeychainReply> read(QString key) = 0;
    virtual QCoro::Task<KeychainReply> write(QString key, QString value) = 0;
    // Removing an absent item succeeds.
    virtual QCoro::Task<KeychainReply> remove(QString key) = 0;

    // The desktop's secret service when one answers, else the file store in
    // the app's data folder. "keychain_backend" in the built-in configuration
    // ("auto", "file", "secret_service") can force one; tests always get the
    // file store.
    static QCoro::Task<std::shared_ptr<KeychainStore>> open(QString serviceName);

private:
    QString m_serviceName;
};
