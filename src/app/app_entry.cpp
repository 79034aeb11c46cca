#include "app/app_entry.h"

#include "app/app_shell.h"
#include "app/start_up.h"
#include "core/app_values.h"
#include "core/command_line.h"
#include "platform/app_link_source.h"
#include "platform/guarded_zone.h"
#include "platform/package_info.h"
#include "shell/controls/qml_network_factory.h"
#include "shell/theme/app_fonts.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>

#include <cstdlib>

int runKorvinet(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = CommandLine::parse(arguments);
    if (commandLine.wantsUninstallDriver) {
        CommandLine::uninstallDriver(CommandLine::executableDir(argc > 0 ? argv[0] : nullptr));
        std::exit(0);
    }
    if (commandLine.language)
        AppValues::setLanguageOverride(*commandLine.language);

    QGuiApplication app(argc, argv);
    // On a worker while the rest starts up; the root view waits for it.
    installAppFonts();
    // A second start hands its app link, or without one a wake-up, to the
    // running window, which comes to the front; one client runs per user.
    if (AppLinkSource::handOffNow(AppLinkSource::linkFromArguments(app.arguments()).value_or(QString())))
        return 0;
    const PackageInfo package = PackageInfo::fromBuild();
    QCoreApplication::setApplicationName(package.appName);
    QCoreApplication::setApplicationVersion(package.version);
    // No display name: the desktop would append it to every window title,
    // and the window is titled with the (translated) app name alone.
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // Errors that escape any task started without a waiter, for the whole
    // life of the process.
    reportAsyncErrorsAsStartupErrors();

    // Outlives the engine, which only borrows it.
    QmlNetworkFactory qmlNetwork;
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&qmlNetwork);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    // Start-up begins before the window loads: what its services do on
    // workers (settings, storage, package details) runs meanwhile, and it
    // waits for the window where it needs one.
    AppShell shell(&engine);
    // The real boundaries: the built-in configuration, the desktop's hosts.
    AppBoundaries boundaries;
    if (commandLine.simulateTunnel)
        boundaries.simulateTunnel = true;
    spawnGuarded(startUp(shell, std::move(boundaries)));

    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Korvinet/Main.qml")));
    auto *window = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    shell.attachWindow(window);
    return app.exec();
}
