/*
 * Reads project options from the built-in "firebase_options" object, in which the bundle id
 * selects only the app id and the other values are shared. has and of look up the same "app_ids"
 * entry, so of finds a string wherever has gave true.
 */
#include "core/firebase_options.h"

#include "core/app_values.h"
#include "platform/builtin_config.h"

#include <QJsonObject>

namespace {
QJsonObject table()
{
    return BuiltinConfig::object(QStringLiteral("firebase_options"));
}
} // namespace

bool FirebaseOptions::has(const QString &bundleId)
{
    return table().value(QStringLiteral("app_ids")).toObject().value(bundleId).isString();
}

FirebaseOptions FirebaseOptions::of(const QString &bundleId)
{
    const QJsonObject options = table();
    FirebaseOptions out;
    out.apiKey = options.value(QStringLiteral("api_key")).toString();
    // An unlisted bundle id gives an empty appId without an error, while the shared fields are
    // still filled.
    out.appId = options.value(QStringLiteral("app_ids")).toObject().value(bundleId).toString();
    out.messagingSenderId = options.value(QStringLiteral("messaging_sender_id")).toString();
    out.projectId = options.value(QStringLiteral("project_id")).toString();
    out.storageBucket = options.value(QStringLiteral("storage_bucket")).toString();
    out.iosBundleId = bundleId;
    return out;
}

bool hasFirebaseOptions()
{
    return FirebaseOptions::has(AppValues::bundleId());
}

FirebaseOptions firebaseOptions()
{
    return FirebaseOptions::of(AppValues::bundleId());
}
