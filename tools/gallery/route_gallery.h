/*
 * Gives the gallery programs a common window source, a wait that keeps events running, and a
 * function that turns locations into a PNG. Each picture gets a new engine and router, while the
 * dialog host and the root navigator key are shared by the process. render() therefore attaches
 * both to its router and detaches them before it returns, so pictures must be drawn one after
 * another. A QGuiApplication has to exist first.
 */
#pragma once

// One picture of the app's routes: a window like the app's root view, a
// router over the pages the gallery adds, the given locations pushed, then an
// optional step (a dialog) before the grab.
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "shell/controls/network_image_provider.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/pages/shell_pages.h"
#include "shell/routes/route_table.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <functional>

namespace route_gallery {

// The object names are how the C++ code finds the two views. The dialog layer is declared last and
// so lies above the pages.
inline const QByteArray kWindow = R"qml(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvinet
ApplicationWindow {
 width: 420; height: 720; visible: true
 Material.theme: AppTheme.darkControls ? Material.Dark : Material.Light
 Material.accent: AppTheme.accentColor
 Material.primary: AppTheme.accentColor
 font.family: AppTheme.fontFamily
 BrandBackground { anchors.fill: parent }
 RouterStackView { objectName: "rootStack"; anchors.fill: parent }
 RouterDialogLayer { objectName: "rootDialogs"; anchors.fill: parent }
}
)qml";

// Keeps handling events while it waits, so that loading, animations and painting go on.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One picture: the router shows `location` (after the pushes), then
// `before` may open a dialog.
inline bool render(const QString &path, const QStringList &locations,
    const std::function<void(RouteEnv &)> &addPages, const std::function<void(Router &)> &before = {})
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Must be registered before the window loads, so that images the pages ask for can find their
    // provider.
    addNetworkImageProviders(&engine);
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    RouteEnv env;
    env.startupCompleted = [] { return true; };
    env.translate = [](const QString &key) { return LocaleModel::instance().translate(key); };
    addShellPages(env);
    // The extra pages go into env before appRoutes() reads it; added later they would have no
    // route.
    if (addPages)
        addPages(env);
    Router::Options options;
    options.routes = appRoutes(env);
    options.errorBuilder = [env](Router &r, const RouteState &) { return notFoundPage(env, r); };
    Router router(options);
    for (const char *name : { "rootStack", "rootDialogs" })
        if (QObject *view = window->findChild<QObject *>(QString::fromLatin1(name)))
            view->setProperty("navigator", QVariant::fromValue(router.rootNavigator()));
    router.setMounted(true);
    rootNavigatorKey().bind(&router, router.rootNavigator());
    DialogHost::setRouter(&router);
    router.start();
    // Pushed on top of the start page in order, so the last location is the one seen. An empty
    // list leaves the start page.
    for (const QString &location : locations)
        router.push(location);
    // The hook may ask for the current page, so that page gets time to appear first.
    settle(300);
    if (before)
        before(router);
    settle(600);
    const bool ok = window->grabWindow().save(path);
    while (DialogHost::instance().openCount() > 0)
        DialogHost::instance().popTop();
    settle(50);
    DialogHost::setRouter(nullptr);
    rootNavigatorKey().unbind(&router);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace route_gallery
