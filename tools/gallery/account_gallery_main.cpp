// Renders the sign-in page, the user-name recovery and the account
// deletion's confirmation in both brands and both languages to PNG files:
//   xvfb-run -a <build>/tools/korvinet-account-gallery [out-dir]
#include "account/pages/account_pages.h"
#include "account/pages/delete_account_dialog_state.h"
#include "account/pages/login_page_state.h"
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
    addAccountPages(env);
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
        = forEachBrandAndLanguage(out, [&](const QString &, const QString &, const QString &prefix) {
              bool ok = true;
              ok &= render(prefix + QStringLiteral("login.png"), { QStringLiteral("/login") });
              ok &= render(prefix + QStringLiteral("login_prefilled.png"), {}, [](Router &router) {
                  OpenRouteOptions options;
                  options.params = QVariantMap { { QStringLiteral("name"), QStringLiteral("me@") },
                      { QStringLiteral("password"), QStringLiteral("remembered") } };
                  openRoute(QStringLiteral("login"), &router, options);
              });
              ok &= render(
                  prefix + QStringLiteral("recover_username.png"), { QStringLiteral("/recoverUsername") });
              ok &= render(prefix + QStringLiteral("delete_account.png"), {}, [](Router &) {
                  auto *state = new DeleteAccountDialogState;
                  state->setTyped(QStringLiteral("wrong"));
                  DialogHost::instance().show(QStringLiteral("DeleteAccountDialog"), state);
              });
              return ok;
          });
    return ok ? 0 : 1;
}
