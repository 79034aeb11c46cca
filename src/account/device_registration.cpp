/*
 * Tells the server about this installation and remembers which version it last registered.
 * registerDevice reads the stored version, lets registrationType choose between new, update and no
 * type, posts the request, and stores the running version only after a reply without an error.
 * Failures end quietly and leave the stored version as it was, so it still describes the last
 * registration that succeeded.
 */
#include "account/device_registration.h"

#include "api/api_service.h"
#include "api/request_signer.h"
#include "content/version_compare.h"
#include "core/app_values.h"
#include "core/prefs_store.h"

#include <QJsonObject>

namespace {
const QString kVersionKey = QStringLiteral("version");

std::optional<QString> storedVersionOf(PrefsStore *prefs)
{
    // Without a preferences store each call looks like a first registration and is sent as "new".
    if (!prefs)
        return std::nullopt;
    try {
        return prefs->getString(kVersionKey);
    } catch (const PrefsTypeError &) {
        // A setting of another kind counts as no registration yet.
        return std::nullopt;
    }
}
} // namespace

RegistrationIdentity RegistrationIdentity::current()
{
    return RegistrationIdentity { AppValues::appVersion(), AppValues::buildNumber(), AppValues::bundleId(),
        AppValues::deviceId() };
}

QString RegistrationIdentity::versionText() const
{
    // Gives for example "1.4.0+57", the form that registrationType splits again at the plus.
    return appVersion + QLatin1Char('+') + buildNumber;
}

std::optional<QString> registrationType(
    const std::optional<QString> &storedVersion, const QString &appVersion, const QString &buildNumber)
{
    if (!storedVersion)
        return QStringLiteral("new");
    const qsizetype plus = storedVersion->indexOf(QLatin1Char('+'));
    // Text without a plus is taken as a bare version. Its build part is then empty, so only a
    // newer version can make it an update.
    const QString versionPart = plus < 0 ? *storedVersion : storedVersion->left(plus);
    const QString buildPart = plus < 0 ? QString() : storedVersion->mid(plus + 1);
    if (isNewerVersion(appVersion, versionPart))
        return QStringLiteral("update");
    // Builds count only within one version: a downgrade is never an update.
    if (!buildPart.isEmpty() && !isNewerVersion(versionPart, appVersion)) {
        bool storedOk = false;
        bool currentOk = false;
        const qint64 stored = buildPart.toLongLong(&storedOk);
        const qint64 current = buildNumber.toLongLong(&currentOk);
        // Builds are compared as numbers, because as text "9" would sort after "10". Stored
        // "1.4.0+57" with build 58 running is an update; a build that isn't a number gives no
        // type.
        if (storedOk && currentOk && stored < current)
            return QStringLiteral("update");
    }
    return std::nullopt;
}

QCoro::Task<> registerDevice(ApiService &api, PrefsStore *prefs)
{
    QCoro::Task<> run = registerDevice(api, prefs, RegistrationIdentity::current());
    co_await std::move(run);
}

QCoro::Task<> registerDevice(ApiService &api, PrefsStore *prefs, RegistrationIdentity identity)
{
    try {
        // Read before the request and used again after it, so the type sent and the decision to
        // write rest on the same value.
        const std::optional<QString> stored = storedVersionOf(prefs);
        const std::optional<QString> type
            = registrationType(stored, identity.appVersion, identity.buildNumber);
        QJsonObject params { { QStringLiteral("bundleId"), identity.bundleId },
            { QStringLiteral("uuid"), md5Hex(identity.deviceId) } };
        // Without a type the request still goes out, just without that field.
        if (type)
            params.insert(QStringLiteral("type"), *type);
        ApiRequestOptions request;
        request.params = params;
        request.protocol = QStringLiteral("post");
        const QString path = pickApiPath(
            QStringLiteral("/api/v2/device/register"), QStringLiteral("/api/v3/device/register"));
        QCoro::Task<QJsonObject> sent = api.request(path, request);
        const QJsonObject reply = co_await std::move(sent);
        if (reply.contains(QStringLiteral("error")))
            co_return;
        const QString current = identity.versionText();
        // An unchanged version needs neither a write nor an event. A downgrade passes on: stored
        // "2.0+10" with "1.9+9" running sends no type, stores "1.9+9" and logs the event ending in
        // "null".
        if (stored == current)
            co_return;
        if (prefs) {
            QCoro::Task<bool> write = prefs->setString(kVersionKey, current);
            // The event is logged only after the write has succeeded; otherwise the next launch
            // would register and log the same version again.
            if (!co_await std::move(write))
                co_return;
        }
        api.logEvent(QStringLiteral("first_open_hub_connected_") + type.value_or(QStringLiteral("null")), {});
    } catch (...) {
        // Nothing stored, nothing logged: the next launch tries again.
    }
}
