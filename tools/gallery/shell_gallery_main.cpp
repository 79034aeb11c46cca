// Renders the navigation shell and the dialogs of the shell actions in both
// brands and both languages to PNG files:
//   xvfb-run -a <build>/tools/korvinet-shell-gallery [out-dir]
#include "api/config_consts.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/pages/shell_pages.h"
#include "shell/routes/open_route.h"
#include "shell/routes/route_table.h"
#include "tools/gallery/gallery_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {

const QByteArray kWindow = R"qml(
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

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One picture: the router shows `location` (after the pushes), then
// `before` may open a dialog.
bool render(
    const QString &path, const QStringList &locations, const std::function<void(Router &)> &before = {})
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    RouteEnv env;
    env.startupCompleted = [] { return true; };
    env.translate = [](const QString &key) { return LocaleModel::instance().translate(key); };
    addShellPages(env);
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
    for (const QString &location : locations)
        router.push(location);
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

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = prepareGallery(argc, argv);
    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &lang, const QString &prefix) {
              bool ok = true;
              const bool zh = lang == QLatin1String("zh_hans");
              ConfigConsts::set(QStringLiteral("home_popup"),
                  zh ? QStringLiteral("新节点已上线，欢迎体验。")
                     : QStringLiteral("New nodes are online: give them a try."));
              ConfigConsts::set(QStringLiteral("shop_popup"),
                  zh ? QStringLiteral("年度套餐限时八折。")
                     : QStringLiteral("Yearly plans are 20% off this week."));
              ok &= render(prefix + QStringLiteral("shell_home.png"), {});
              ok &= render(prefix + QStringLiteral("shell_store.png"), { QStringLiteral("/store") });
              ok &= render(prefix + QStringLiteral("shell_setting.png"),
                  { QStringLiteral("/store"), QStringLiteral("/setting") });
              ok &= render(prefix + QStringLiteral("shell_help.png"), { QStringLiteral("/helpMenu") });
              ok &= render(prefix + QStringLiteral("notices.png"), {},
                  [](Router &router) { openRoute(QStringLiteral("notice"), &router); });
              ok &= render(prefix + QStringLiteral("tours_reset.png"), {},
                  [](Router &router) { openRoute(QStringLiteral("toursReset"), &router); });
              for (bool success : { true, false }) {
                  ok &= render(prefix
                          + (success ? QStringLiteral("repair_ok.png") : QStringLiteral("repair_failed.png")),
                      {}, [success](Router &) {
                          DialogHost::instance().show(
                              QStringLiteral("PopupDialog"), repairNetworkResultDialog(success));
                      });
              }
              return ok;
          });
    return ok ? 0 : 1;
}
