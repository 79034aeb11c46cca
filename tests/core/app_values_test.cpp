/*
 * Checks when a value backed by the settings becomes fixed: a read before a lookup is set gives
 * the default without keeping it, the first read afterwards is kept, and a setter replaces it.
 */
#include "core/app_values.h"

#include <QHash>

#include <gtest/gtest.h>

TEST(AppValues, SettingBackedValuesAreKeptOnlyOnceTheSettingsCanBeRead)
{
    AppValues::resetForTests();
    // Read too early: the defaults, but not frozen.
    EXPECT_EQ(AppValues::appId(), AppValues::builtInAppId());
    EXPECT_EQ(AppValues::installSource(), QStringLiteral("korvinet"));

    QHash<QString, QString> settings { { "app", "tesmo" }, { "resetChannel", "seo" } };
    // Holds the map by reference, so the later insert would show in a fresh lookup. The final
    // reset comes before the map goes away.
    AppValues::setSettingLookup([&](const QString &key) -> std::optional<QString> {
        return settings.contains(key) ? std::optional<QString>(settings.value(key)) : std::nullopt;
    });
    EXPECT_EQ(AppValues::appId(), QStringLiteral("tesmo"));
    EXPECT_EQ(AppValues::installChannel(), QStringLiteral("seo"));
    EXPECT_EQ(AppValues::installSource(), QStringLiteral("korvinet"));

    // Kept from the first settled read until a setter runs.
    settings.insert(QStringLiteral("app"), QStringLiteral("other"));
    EXPECT_EQ(AppValues::appId(), QStringLiteral("tesmo"));
    AppValues::setAppId(QStringLiteral("korvinet"));
    EXPECT_EQ(AppValues::appId(), QStringLiteral("korvinet"));
    AppValues::resetForTests();
}
