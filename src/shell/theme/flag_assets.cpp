#include "shell/theme/flag_assets.h"

#include "shell/theme/themed_assets.h"

#include <QFile>
#include <QRegularExpression>

std::optional<QString> flagResourceOf(const QString &assetPath)
{
    static const QRegularExpression flag(QStringLiteral("^assets/images/flag/([a-z0-9]+)\\.png$"));
    const QRegularExpressionMatch m = flag.match(assetPath);
    if (!m.hasMatch())
        return std::nullopt;
    return QStringLiteral(":/assets/images/flags/") + m.captured(1) + QStringLiteral(".svg");
}

bool assetImageLoads(const QString &assetPath)
{
    if (const std::optional<QString> resource = flagResourceOf(assetPath))
        return QFile::exists(*resource);
    return isSafeAssetPath(assetPath) && QFile::exists(QStringLiteral(":/") + assetPath);
}
