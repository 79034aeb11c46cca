/*
 * Turns the start-up arguments into a plain CommandLine value and carries out the driver removal
 * one of them can ask for. parse only looks at its arguments; uninstallDriver needs a folder,
 * which executableDir can supply.
 */
#include "core/command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdint>

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine out;
    if (arguments.isEmpty())
        return out;
    if (arguments.contains(QLatin1String("--uninstallDriver"))) {
        out.wantsUninstallDriver = true;
        // The removal request hides the others: with "--uninstallDriver --lang=en", language stays
        // unset.
        return out;
    }
    out.simulateTunnel = arguments.contains(QLatin1String("--simulate-tunnel"));
    const QString prefix = QStringLiteral("--lang=");
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        const QString code = argument.mid(prefix.size());
        if (code == QLatin1String("en") || code == QLatin1String("zh_hans"))
            out.language = code;
        // The first "--lang=" argument decides, even with an unknown code: "--lang=fr --lang=en"
        // leaves language unset.
        break;
    }
    return out;
}

void CommandLine::uninstallDriver(const QString &executableDir)
{
    QLibrary library(QDir(executableDir).filePath(QStringLiteral("app-op.dll")));
    if (!library.load())
        return;
    using UninstallDriver = std::int32_t (*)();
    if (auto uninstall = reinterpret_cast<UninstallDriver>(library.resolve("op_uninstall_driver")))
        uninstall();
    library.unload();
}

QString CommandLine::executableDir(const char *argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    // The link target is empty where /proc does not exist, as on Windows; then argv0 gives the
    // folder.
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0 ? argv0 : "")).absolutePath();
}
