#pragma once

#include "platform/keychain_store.h"

#include <chrono>

// Keychain items in the desktop's secret service.
class KeychainSecretService : public KeychainStore
{
public:
    explicit KeychainSecretService(QString serviceName);

    QCoro::Task<KeychainReply> read(QString key) override;
    QCoro::Task<KeychainReply> write(QString key, QString value) override;
    QCoro::Task<KeychainReply> remove(QString key) override;

    // True when a secret service answers a read within the time-out.
    static QCoro::Task<bool> answers(std::chrono::milliseconds timeout = probeTimeout());
    static std::chrono::milliseconds probeTimeout() { return s_probeTimeout; }
    static void setProbeTimeout(std::chrono::milliseconds timeout) { s_probeTimeout = timeout; }

private:
    static inline std::chrono::milliseconds s_probeTimeout { 3000 };
};
