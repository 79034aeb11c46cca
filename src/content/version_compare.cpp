/*
 * Decides whether an installed version lies inside a range given by the server. Each text is cut
 * at its dots into three numbers, and two versions are compared from the first number down. The
 * range check turns its bounds into text and relies on that same comparison.
 */
#include "content/version_compare.h"

#include "core/app_values.h"
#include "core/helpers.h"

#include <QStringList>

namespace {
qint64 partOf(const QStringList &parts, qsizetype index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    // toLongLong accepts surrounding blanks and one leading sign.
    const qint64 value = parts.at(index).trimmed().toLongLong(&ok);
    // A part fails as a whole: "2.5rc1" reads as 2.0.0, because "5rc1" is not a number.
    return ok ? value : 0;
}

// The text form of a bound; none for an absent one.
QString boundText(const QJsonValue &bound)
{
    return optionalJsonText(bound).value_or(QString());
}
} // namespace

VersionTriple parseVersion(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    return VersionTriple { partOf(parts, 0), partOf(parts, 1), partOf(parts, 2) };
}

bool isNewerVersion(const QString &a, const QString &b)
{
    const VersionTriple x = parseVersion(a);
    const VersionTriple y = parseVersion(b);
    if (x.major != y.major)
        return x.major > y.major;
    if (x.minor != y.minor)
        return x.minor > y.minor;
    return x.revision > y.revision;
}

bool isVersionOutOfRange(const QJsonValue &maxVersion, const QJsonValue &minVersion)
{
    return isVersionOutOfRange(maxVersion, minVersion, AppValues::appVersion());
}

bool isVersionOutOfRange(
    const QJsonValue &maxVersion, const QJsonValue &minVersion, const QString &installedVersion)
{
    const QString min = boundText(minVersion);
    if (!min.isEmpty() && isNewerVersion(min, installedVersion))
        return true;
    const QString max = boundText(maxVersion);
    // This must come before the comparison: an empty text parses as 0.0.0, so 1.0.0 would count as
    // too new.
    if (max.isEmpty())
        return false;
    return isNewerVersion(installedVersion, max);
}
