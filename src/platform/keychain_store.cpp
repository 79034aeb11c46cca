/*
 * Picks the keychain backend on first use, from the configuration or by probing for a secret
 * service, and keeps that choice for the rest of the process, so later calls only construct a
 * store.
 */
#include "platform/keychain_store.h"

#include "platform/builtin_config.h"
#include "platform/keychain_file_store.h"
#include "platform/keychain_secret_service.h"

#include <QStandardPaths>

namespace {
enum class Backend { Unknown, File, SecretService };

Backend &chosenBackend()
{
    static Backend backend = Backend::Unknown;
    return backend;
}
} // namespace

QCoro::Task<std::shared_ptr<KeychainStore>> KeychainStore::open(QString serviceName)
{
    Backend &backend = chosenBackend();
    if (backend == Backend::Unknown) {
        const QString wanted
            = BuiltinConfig::text(QStringLiteral("keychain_backend"), QStringLiteral("auto"));
        // Test mode wins even over a configured "secret_service".
        if (QStandardPaths::isTestModeEnabled() || wanted == QLatin1String("file"))
            backend = Backend::File;
        else if (wanted == QLatin1String("secret_service"))
            backend = Backend::SecretService;
        else {
            // Reached for "auto" and for unrecognised values alike. The reference held across this
            // wait stays valid because it names a static.
            const bool answers = co_await KeychainSecretService::answers();
            backend = answers ? Backend::SecretService : Backend::File;
        }
    }
    if (backend == Backend::SecretService)
        co_return std::make_shared<KeychainSecretService>(serviceName);
    co_return std::make_shared<KeychainFileStore>(serviceName);
}
