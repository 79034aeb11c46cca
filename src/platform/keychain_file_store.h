#pragma once

#include "keychain_store.h"

// Keychain items as files, one per item, in a folder per service that only
// the user can enter; each write replaces its file atomically. For machines
// without a secret service (headless, CI) and for tests.
class KeychainFileStore : public KeychainStore
{
public:
    // rootDir holds one folder per service; empty = "<app data>/keychain".
    KeychainFileStore(QString serviceName, QString rootDir = {});

    QCoro::Task<KeychainReply> read(const QString &key) override;
    QCoro::Task<KeychainReply> write(const QString &key, const QString &value) override;
    QCoro::Task<KeychainReply> remove(const QString &key) override;

    QString itemPath(const QString &key) const;
    const QString &directory() const { return m_dir; }

private:
    QString m_dir;
};
