// Renders the start-up page in both brands and both languages: at 0 %, part
// way, with an error, with the consent dialog and with the host-failure
// dialog, to PNG files:
//   xvfb-run -a <build>/tools/korvinet-init-gallery [out-dir]
#include "api/api_host_state.h"
#include "api/core_hooks.h"
#include "app/app_graph.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/pages/init_page_state.h"
#include "platform/router.h"
#include "platform/router_navigator_key.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/consent_dialog_state.h"
#include "shell/network/network_bring_up.h"
#include "shell/theme/brand_theme.h"
#include "tools/gallery/gallery_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

// Links in the static QML plugin that "import Korvinet" in the window source below needs. Like
// other plugin imports it belongs at global scope.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {
// Runs the event loop for about ms milliseconds. A plain sleep would stop timers, animations and
// painting, and the picture would show the state from before the wait. A slow event handler can
// make it take longer.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The page reads its state from the context property previewState, and render() finds the dialog
// layer by its objectName, so both names must match the code there. The layer comes after the page
// and is therefore drawn over it.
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
 InitPage { anchors.fill: parent; pageState: previewState }
 RouterDialogLayer { objectName: "galleryDialogs"; anchors.fill: parent }
}
)qml";

// Draws one picture of the start-up page. setUp runs once the window is up and brings the page or
// a dialog into the wanted state. The result is false when the window does not load or the file is
// not saved.
bool render(const QString &path, const std::function<void(InitPageState &)> &setUp)
{
    // The state and the router are declared before the engine, so they are destroyed after it and
    // outlive the QML objects that use them.
    InitPageState state;
    // No routes are given: the router is here only for its root navigator, which the dialogs need.
    Router router { Router::Options {} };
    router.setMounted(true);
    rootNavigatorKey().bind(&router, router.rootNavigator());
    DialogHost::setRouter(&router);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Has to come before loadData(), because the binding to previewState is evaluated while the
    // window is created.
    engine.rootContext()->setContextProperty(QStringLiteral("previewState"), &state);
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (QObject *layer = window->findChild<QObject *>(QStringLiteral("galleryDialogs")))
        layer->setProperty("navigator", QVariant::fromValue(router.rootNavigator()));
    // The first wait lets the page appear in its opening state. The longer one after setUp gives
    // progress and dialogs time to reach their final look.
    settle(150);
    setUp(state);
    settle(700);
    const bool ok = window->grabWindow().save(path);
    // The dialog host is shared by the whole run, so a dialog left open would still be counted in
    // the next picture.
    while (DialogHost::instance().openCount() > 0)
        DialogHost::instance().popTop();
    settle(50);
    // The router is about to be destroyed, so the two global pointers to it are cleared first.
    DialogHost::setRouter(nullptr);
    rootNavigatorKey().unbind(&router);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The application object already exists here, as Qt's windows and fonts need it.
    const QString out = prepareGallery(argc, argv);
    // The start-up page takes the graph's collaborators (ads, dialogs).
    buildAppGraph(AppBoundaries {}, nullptr);
    const bool ok
        = forEachBrandAndLanguage(out, [&](const QString &brand, const QString &lang, const QString &prefix) {
              Q_UNUSED(brand);
              bool ok = true;
              // An empty step keeps the page as it opens, with no progress made.
              ok &= render(prefix + QStringLiteral("init_0.png"), [](InitPageState &) {});
              ok &= render(prefix + QStringLiteral("init_partway.png"), [](InitPageState &s) {
                  for (int i = 0; i < 3; ++i)
                      s.advanceProgress();
              });
              // Capturing lang by reference is fine, since render() calls the step before it
              // returns.
              ok &= render(prefix + QStringLiteral("init_error.png"), [&lang](InitPageState &s) {
                  for (int i = 0; i < 4; ++i)
                      s.advanceProgress();
                  // The page is handed a finished text, so the sample is chosen here: English for
                  // "en", Chinese for any other language.
                  s.showError(lang == QLatin1String("en")
                          ? QStringLiteral("The server took too long to answer (6004). Please try again.")
                          : QStringLiteral("服务器响应超时（6004），请重试。"));
              });
              ok &= render(prefix + QStringLiteral("init_consent.png"), [](InitPageState &s) {
                  for (int i = 0; i < 6; ++i)
                      s.advanceProgress();
                  // Works only because render() has attached its router to the dialog host before
                  // it calls this step.
                  NetworkBringUp::showConsentDialog();
              });
              ok &= render(prefix + QStringLiteral("init_host_failure.png"), [](InitPageState &s) {
                  for (int i = 0; i < 6; ++i)
                      s.advanceProgress();
                  // Has the form of a failed reply: a message to show, translated for the current
                  // language, and the raw error with its type.
                  const QJsonObject failure { { QStringLiteral("error"),
                      QJsonObject {
                          { QStringLiteral("message"), LocaleModel::instance().translate("error_6001") },
                          { QStringLiteral("raw"),
                              QJsonObject {
                                  { QStringLiteral("type"), QStringLiteral("ClientException") } } } } } };
                  // The list holds this one failure and no success, so no host is left to go on
                  // with.
                  NetworkBringUp::onHostListResult({ failure });
              });
              ok &= render(prefix + QStringLiteral("init_channel_reset.png"), [](InitPageState &) {
                  const LocaleModel &locale = LocaleModel::instance();
                  // Unlike the two dialogs before, this one is put together by hand from
                  // translated texts. The header icon is given by the name of its QML type.
                  auto *state = new PopupDialogState;
                  state->setHeaderView(QStringLiteral("ChannelResetIcon"));
                  state->setTitle(locale.translate(QStringLiteral("reset_channel_source_title")));
                  state->setMessage(locale.translate(QStringLiteral("reset_channel_source_msg")));
                  state->setParagraphAlignment(Qt::AlignLeft);
                  state->setDismissLabel(locale.translate(QStringLiteral("update_button")));
                  // The returned task is dropped because nobody needs the answer; render() closes
                  // the dialog after the grab.
                  DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
              });
              return ok;
          });
    return ok ? 0 : 1;
}
