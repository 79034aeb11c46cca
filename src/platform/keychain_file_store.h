#pragma once

#include "platform/keychain_store.h"

// Keychain items as files, one per item, in a folder per service that only
// the user can enter; each write replaces its file atomically. For machines
// without a secret service (headless, CI) and for tests.
class KeychainFileStore : public KeychainStore
{
public:
    // rootDir holds one folder per service; empty = "<app data>/keychain".
    KeychainFileStore(QString serviceName, QString rootDir = {});

    QCoro::Task<KeychainReply> read(QString key) override;
    QCoro::Task<KeychainReply> write(QString key, QString value) override;
    QCoro::Task<KeychainReply> remove(QString key) override;

    QString itemPath(const QString &key) const;
    const QString &directory() const { return m_dir; }

private:
    QString m_dir;
};
