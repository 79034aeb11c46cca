/*
 * Checks that load() lays a temporary override file over the built-in JSON resource, or ignores it
 * when it does not parse, and that overrides set in memory are read back as text until
 * resetOverrides() drops them.
 */
#include "platform/builtin_config.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(BuiltinConfig, OverrideFileReplacesTopLevelKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"_comment": "x", "extra": [1]})");
    // Closing flushes the buffered bytes, so load(), which gets the file by its path, sees the
    // whole JSON.
    f.close();
    const QJsonObject merged = BuiltinConfig::load(QStringLiteral(":/config/builtin.json"), path);
    EXPECT_EQ(merged.value(QStringLiteral("_comment")).toString(), QStringLiteral("x"));
    EXPECT_TRUE(merged.value(QStringLiteral("extra")).isArray());
}

TEST(BuiltinConfig, BrokenOverrideFileKeepsBuiltInValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("o.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    const QJsonObject merged = BuiltinConfig::load(QStringLiteral(":/config/builtin.json"), path);
    EXPECT_TRUE(merged.contains(QStringLiteral("_comment")));
}

TEST(BuiltinConfig, TestOverridesAreReversible)
{
    BuiltinConfig::setOverride(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(BuiltinConfig::text(QStringLiteral("k")), QStringLiteral("v"));
    BuiltinConfig::resetOverrides();
    EXPECT_TRUE(BuiltinConfig::text(QStringLiteral("k")).isEmpty());
}

TEST(BuiltinConfig, NumbersReadAsTextKeepEveryDigit)
{
    // 1234567.5 needs eight digits: Qt's default of six would turn it into 1.23457e+06. 0.1 guards
    // the other end, where a fixed 17 digits would give 0.10000000000000001.
    for (const auto &[number, text] : std::vector<std::pair<double, QString>> {
             { 9876, "9876" }, { 1234567.5, "1234567.5" }, { 0.1, "0.1" } }) {
        BuiltinConfig::setOverride(QStringLiteral("k"), number);
        EXPECT_EQ(BuiltinConfig::text(QStringLiteral("k")), text);
    }
    BuiltinConfig::resetOverrides();
}
