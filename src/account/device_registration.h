#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class ApiService;
class PrefsStore;

// Who registers: the running package and this device.
struct RegistrationIdentity
{
    QString appVersion; // "1.4.2"
    QString buildNumber; // "187"
    QString bundleId;
    QString deviceId;

    // The app values of this process.
    static RegistrationIdentity current();
    // "<version>+<build>", the form kept in the setting "version".
    QString versionText() const;
};

// "new" without a stored version; "update" when the running version (or,
// at the same version, the build) is newer than the stored one; none
// otherwise (a downgrade, the same version, a stored text without build).
std::optional<QString> registrationType(
    const std::optional<QString> &storedVersion, const QString &appVersion, const QString &buildNumber);

// Tells the service which app runs on which device, once per install and
// once per update: the setting "version" and the event
// "first_open_hub_connected_<type or null>" follow only a reply without
// "error", so a failure is repeated at the next launch. Never fails.
QCoro::Task<> registerDevice(ApiService &api, PrefsStore *prefs);
QCoro::Task<> registerDevice(ApiService &api, PrefsStore *prefs, RegistrationIdentity identity);
