/*
 * Checks how the program describes the device and the installation: the device id, the default
 * analytics parameters and the details read from system files. Values that carry no information
 * are left out or replaced, such as a source equal to the default or a vendor's placeholder text.
 * The device reader takes a root directory, so the tests can build a small file tree and need not
 * depend on the machine they run on.
 */
#include "core/app_context.h"
#include "core/app_values.h"
#include "tests/support/task_wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The order is the stored id, then the MD5 of the system GUID as hex, then a random id. Changing
// the hash would give a new id to each machine whose id was not stored.
TEST(AppContext, DeviceIdPrefersTheStoredIdThenTheSystemGuid)
{
    const QString guidHash
        = QString::fromLatin1(QCryptographicHash::hash("GUID-1", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(AppContext::deviceIdFor(QStringLiteral("stored"), QStringLiteral("GUID-1")),
        QStringLiteral("stored"));
    // A stored "" is ignored; the same machine gives the same id every time.
    EXPECT_EQ(AppContext::deviceIdFor(QString(), QStringLiteral("GUID-1")), guidHash);
    EXPECT_EQ(AppContext::deviceIdFor(QString(), QStringLiteral("GUID-1")), guidHash);

    const QString first = AppContext::deviceIdFor(QString(), QString());
    // The random id has the same form as an MD5 in hex, 32 lower-case digits, so its length does
    // not tell the two apart.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch())
        << first.toStdString();
    EXPECT_NE(first, AppContext::deviceIdFor(QString(), QString()))
        << "without a GUID every start has a new id";
}

// clipboard_source is added only when the install source differs from "korvinet", and an empty
// source counts as different. country_manual appears only when the chosen country is not the
// detected one, as with CN and US in the third row.
TEST(AppContext, DefaultParametersLeaveOutTheValuesThatSayNothing)
{
    AppValues::resetForTests();
    const struct
    {
        const char *source;
        const char *detected;
        const char *chosen;
        bool hasClipboardSource;
        bool hasCountryManual;
    } rows[] = {
        { "korvinet", "CN", "CN", false, false },
        { "", "CN", "CN", true, false },
        { "tiktok", "CN", "US", true, true },
    };
    for (const auto &row : rows) {
        AppValues::setInstallSource(QString::fromLatin1(row.source));
        const QVariantMap map = AppContext::defaultParameters(
            { true, QString::fromLatin1(row.detected), QString::fromLatin1(row.chosen), true });
        EXPECT_EQ(map.contains(QStringLiteral("clipboard_source")), row.hasClipboardSource) << row.source;
        if (row.hasClipboardSource)
            EXPECT_EQ(
                map.value(QStringLiteral("clipboard_source")).toString(), QString::fromLatin1(row.source));
        EXPECT_EQ(map.contains(QStringLiteral("country_manual")), row.hasCountryManual) << row.chosen;
        // "source" keeps its fixed value in all rows; the real install source shows up only in
        // clipboard_source.
        EXPECT_EQ(map.value(QStringLiteral("source")).toString(), QStringLiteral("korvinet"));
        EXPECT_EQ(map.value(QStringLiteral("platform")).toString(), QStringLiteral("macos"));
        EXPECT_TRUE(map.value(QStringLiteral("global_mode")).toBool());
    }
    AppValues::resetForTests();
}

TEST(AppContext, DeviceInformationComesFromTheMachineFilesWithoutPlaceholders)
{
    QTemporaryDir root;
    // Creates the missing folders before writing. The fatal assertion needs a function that
    // returns void, and on failure it leaves only this lambda, not the test.
    const auto put = [&](const char *path, const QByteArray &text) {
        const QString full = root.filePath(QString::fromLatin1(path));
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    put("etc/machine-id", "0123abcd\n");
    put("sys/class/dmi/id/product_name", "ThinkBox 7\n");
    // A placeholder that vendors leave in the firmware counts as no value, so modelName stays
    // empty. The line breaks at the end of the other two files are removed on reading.
    put("sys/class/dmi/id/product_family", "To Be Filled By O.E.M.\n");
    const DeviceInfo info = waitOrThrow(DeviceInfo::read(root.path()));
    EXPECT_EQ(info.systemGuid, QStringLiteral("0123abcd"));
    EXPECT_EQ(info.modelIdentifier, QStringLiteral("ThinkBox 7"));
    EXPECT_TRUE(info.modelName.isEmpty());

    const DeviceContext context = AppContext::contextFrom(info, QStringLiteral("id"));
    EXPECT_EQ(context.deviceModel, QStringLiteral("ThinkBox 7")); // falls back to the model id
    EXPECT_EQ(context.deviceBrand, QStringLiteral("apple"));
    EXPECT_EQ(
        context.deviceInfoData.value(QStringLiteral("systemGUID")).toString(), QStringLiteral("0123abcd"));

    // The temporary directory lives until the end of this statement. waitOrThrow finishes the read
    // within it, so an existing but empty root is read, and missing files give empty fields and no
    // error.
    const DeviceInfo bare = waitOrThrow(DeviceInfo::read(QTemporaryDir().path()));
    EXPECT_TRUE(bare.systemGuid.isEmpty());
}
