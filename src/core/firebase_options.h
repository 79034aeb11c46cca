#pragma once

#include <QString>

// The analytics and cloud-messaging project options of one bundle id. The
// backend is started only for a bundle id the built-in table lists.
class FirebaseOptions
{
public:
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString iosBundleId;

    // Whether the table lists this bundle id (AppValues::bundleId() by default).
    static bool has(const QString &bundleId);
    static FirebaseOptions of(const QString &bundleId);
};

bool hasFirebaseOptions();
// Asked only after hasFirebaseOptions() held.
FirebaseOptions firebaseOptions();
