/*
 * Checks the built-in Firebase table: exact bundle ids are found, share one project and differ in
 * app id, while near misses and an empty id are not found.
 */
#include "core/firebase_options.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(FirebaseOptions, TableListsTheThreeBundlesWithOneSharedProject)
{
    const char *bundles[] = { "com.korvinet.mac", "com.korvinet.macos", "com.tesmo.app" };
    QStringList appIds;
    for (const char *bundle : bundles) {
        const QString id = QString::fromLatin1(bundle);
        // Stops the test on a missing id, so that of() is called only for ids that has() accepts.
        ASSERT_TRUE(FirebaseOptions::has(id)) << bundle;
        const FirebaseOptions options = FirebaseOptions::of(id);
        EXPECT_EQ(options.iosBundleId, id);
        EXPECT_EQ(options.projectId, QStringLiteral("korvinet"));
        EXPECT_EQ(options.apiKey.size(), 39);
        EXPECT_FALSE(options.messagingSenderId.isEmpty());
        EXPECT_FALSE(options.storageBucket.isEmpty());
        appIds << options.appId;
    }
    appIds.removeDuplicates();
    EXPECT_EQ(appIds.size(), 3) << "each bundle has its own app id";
    for (const char *other : { "com.korvinet.app", "", "com.korvinet.mac.extra" })
        EXPECT_FALSE(FirebaseOptions::has(QString::fromLatin1(other))) << other;
}
