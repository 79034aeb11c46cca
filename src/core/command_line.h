#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for (program name not included).
class CommandLine
{
public:
    bool wantsUninstallDriver = false;
    std::optional<QString> language;
    // "--simulate-tunnel": a simulated host stands in for the native tunnel.
    bool simulateTunnel = false;

    static CommandLine parse(const QStringList &arguments);

    // Loads "app-op.dll" from the executable's folder, calls its
    // op_uninstall_driver and unloads it. Every failure is ignored.
    static void uninstallDriver(const QString &executableDir);
    // The folder of the running executable, found without an application object.
    static QString executableDir(const char *argv0);
};
