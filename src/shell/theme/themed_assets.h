#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Values for the three placeholders of an image path template; an empty
// field takes the current default (install source, language, theme folder).
struct ThemedAssetValues
{
    QString source;
    QString lang;
    QString theme;
};

inline const QString kDefaultAssetImage = QStringLiteral("assets/images/icon.png");

// The placeholder values in use right now.
ThemedAssetValues themedAssetDefaults();

// The first existing image of the template's fallback chain, or none. Each
// filled-in path is probed once per process; later calls answer from the cache.
QCoro::Task<std::optional<QString>> resolveThemedAsset(QString pathTemplate, ThemedAssetValues values = {});
QCoro::Task<std::optional<QString>> resolveThemedAssetDefault(QString pathTemplate);
// As resolveThemedAsset, but the default icon instead of none.
QCoro::Task<QString> loadThemedAssetPath(QString pathTemplate, ThemedAssetValues values = {});
// At once: the cached answer, else the default icon while the template is
// resolved in the background.
QString themedAssetPath(const QString &pathTemplate);

// The fallback chain: every path the template may resolve to, first choice
// first (duplicates kept, paths outside assets/images/ left out).
QStringList themedAssetCandidates(const QString &pathTemplate, const ThemedAssetValues &values = {});
// The first of the chain that is a resource, synchronously (the tasks above
// wrap it).
std::optional<QString> resolveThemedAssetNow(
    const QString &pathTemplate, const ThemedAssetValues &values = {});

// Whether a path may be probed: inside assets/images/, no "..", no scheme.
bool isSafeAssetPath(const QString &path);
// Whether a value from outside may stand in a path segment.
bool isSafeAssetSegment(const QString &value);

// Tests: drop the cache.
void clearThemedAssetCacheForTests();
