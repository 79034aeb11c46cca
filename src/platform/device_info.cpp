/*
 * Gathers host and system facts from QSysInfo, reads the machine id and model fields from small
 * files under a given root, and can turn the result into a string-keyed map. Unreadable files and
 * placeholder texts both become empty strings, so callers meet a single form of absence.
 */
#include "platform/device_info.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

namespace {
// Firmware fields that say nothing.
bool isPlaceholder(const QString &text)
{
    static const QStringList empty = { QStringLiteral("To Be Filled By O.E.M."),
        QStringLiteral("Not Specified"), QStringLiteral("Default string"),
        QStringLiteral("System Product Name"), QStringLiteral("None") };
    // The whole text must equal a listed phrase, ignoring case: "none" is a placeholder, "None 2"
    // is not.
    return text.isEmpty() || empty.contains(text, Qt::CaseInsensitive);
}

QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimmed first, so that a trailing newline does not defeat the placeholder comparison.
    const QString text = QString::fromUtf8(file.read(4096)).trimmed();
    return isPlaceholder(text) ? QString() : text;
}
} // namespace

QVariantMap DeviceInfo::toMap() const
{
    return {
        { QStringLiteral("computerName"), computerName },
        { QStringLiteral("systemGUID"), systemGuid },
        { QStringLiteral("model"), modelIdentifier },
        { QStringLiteral("modelName"), modelName },
        { QStringLiteral("osName"), osName },
        { QStringLiteral("osVersion"), osVersion },
        { QStringLiteral("kernelVersion"), kernelVersion },
    };
}

// Only the file reads follow rootDir; the QSysInfo values describe the real machine even in tests.
// Nothing is awaited, so the reads finish on the calling thread.
QCoro::Task<DeviceInfo> DeviceInfo::read(QString rootDir)
{
    const QDir root(rootDir);
    DeviceInfo info;
    info.computerName = QSysInfo::machineHostName();
    info.systemGuid = readSmallFile(root.filePath(QStringLiteral("etc/machine-id")));
    if (info.systemGuid.isEmpty())
        info.systemGuid = readSmallFile(root.filePath(QStringLiteral("var/lib/dbus/machine-id")));
    info.modelIdentifier = readSmallFile(root.filePath(QStringLiteral("sys/class/dmi/id/product_name")));
    info.modelName = readSmallFile(root.filePath(QStringLiteral("sys/class/dmi/id/product_family")));
    info.osName = QSysInfo::prettyProductName();
    info.osVersion = QSysInfo::productVersion();
    info.kernelVersion = QSysInfo::kernelVersion();
    co_return info;
}
