#pragma once

#include <QJsonValue>
#include <QString>

// Dotted versions "major.minor.revision": further parts, build numbers and
// suffixes play no part; a missing or unreadable part counts as 0.
// Parts are 64-bit: a date-stamp revision such as 202406151230 must not
// overflow to an unreadable part.
struct VersionTriple
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 revision = 0;

    friend bool operator==(const VersionTriple &, const VersionTriple &) = default;
};

VersionTriple parseVersion(const QString &text);
// a is strictly newer than b, part by part and numerically (2.10 > 2.9).
bool isNewerVersion(const QString &a, const QString &b);
// The installed version lies outside [minVersion, maxVersion]; both bounds
// are inclusive and an absent or empty bound does not apply. Bounds come as
// the server sent them: texts, numbers or nothing.
bool isVersionOutOfRange(const QJsonValue &maxVersion, const QJsonValue &minVersion);
bool isVersionOutOfRange(
    const QJsonValue &maxVersion, const QJsonValue &minVersion, const QString &installedVersion);
