/*
 * Answers the in-app update channel by copying a package into a folder under a name not yet taken
 * there. plugIn() registers a handler that checks the request, copies the file, optionally opens
 * the folder and returns the saved path; unplug() removes it. Failures leave the handler as
 * PlatformError.
 */
#include "platform/update_package_host.h"

#include "platform/method_channel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {
// A name not yet taken in the folder: "name.pkg", "name (2).pkg", ...
QString freeName(const QDir &folder, const QString &fileName)
{
    const QFileInfo info(fileName);
    QString candidate = fileName;
    // Numbering starts at 2 and goes before the last suffix only: a taken "app.tar.gz" becomes
    // "app.tar (2).gz".
    for (int n = 2; folder.exists(candidate); ++n)
        candidate = QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
    return folder.filePath(candidate);
}
} // namespace

void UpdatePackageHost::plugIn(const QString &downloads, bool showFolder)
{
    // The settings are captured by value because the handler outlives this call. Its body awaits
    // nothing, so the copy runs to its end in one go on the calling thread.
    MethodChannel::setNativeSide(QString::fromLatin1(kChannelName),
        [downloads, showFolder](const QString &method, const QVariantMap &args) -> QCoro::Task<QVariant> {
            if (method != QLatin1String("inAppUpdate"))
                throw PlatformError(PlatformError::notImplemented(), method);
            const QString source = args.value(QStringLiteral("installerPath")).toString();
            const QString folderPath = downloads.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                : downloads;
            const QDir folder(folderPath);
            // The order matters: the folder is created only once the source is known to be a file.
            if (source.isEmpty() || !QFileInfo(source).isFile() || !QDir().mkpath(folderPath))
                throw PlatformError(
                    QStringLiteral("update_ota_install_error"), QStringLiteral("no package to save"));
            const QString target = freeName(folder, QFileInfo(source).fileName());
            // QFile::copy() does not overwrite, so a name taken since freeName() looked ends in
            // the error and the other file stays intact.
            if (!QFile::copy(source, target))
                throw PlatformError(
                    QStringLiteral("update_ota_install_error"), QStringLiteral("cannot copy to ") + target);
            if (showFolder)
                QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
            co_return QVariantMap { { QStringLiteral("savedPath"), target } };
        });
}

void UpdatePackageHost::unplug()
{
    MethodChannel::clearNativeSide(QString::fromLatin1(kChannelName));
}
