// Renders the navigation shell and the dialogs of the shell actions in both
// brands and both languages to PNG files:
//   xvfb-run -a <build>/tools/korvinet-shell-gallery [out-dir]
#include "api/config_consts.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/open_route.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// Makes the statically linked QML module known to the engine, as the shared window source imports
// it.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {
// Passes an empty function for the extra pages, which the shared render() skips, so only the
// shell's own pages have routes here.
bool render(
    const QString &path, const QStringList &locations, const std::function<void(Router &)> &before = {})
{
    return route_gallery::render(path, locations, {}, before);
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
              // These texts are plain strings and not translation keys, so they are set again in
              // each round, before the first picture of that language.
              ConfigConsts::set(QStringLiteral("home_popup"),
                  zh ? QStringLiteral("新节点已上线，欢迎体验。")
                     : QStringLiteral("New nodes are online: give them a try."));
              ConfigConsts::set(QStringLiteral("shop_popup"),
                  zh ? QStringLiteral("年度套餐限时八折。")
                     : QStringLiteral("Yearly plans are 20% off this week."));
              // No location is pushed, so the router stays where it starts.
              ok &= render(prefix + QStringLiteral("shell_home.png"), {});
              ok &= render(prefix + QStringLiteral("shell_store.png"), { QStringLiteral("/store") });
              // Two pushes: the settings page lies over the store page, which shows the shell with
              // a deeper stack.
              ok &= render(prefix + QStringLiteral("shell_setting.png"),
                  { QStringLiteral("/store"), QStringLiteral("/setting") });
              ok &= render(prefix + QStringLiteral("shell_help.png"), { QStringLiteral("/helpMenu") });
              // Opens the route the way a menu entry names it, and only after the start page has
              // had time to appear.
              ok &= render(prefix + QStringLiteral("notices.png"), {},
                  [](Router &router) { openRoute(QStringLiteral("notice"), &router); });
              ok &= render(prefix + QStringLiteral("tours_reset.png"), {},
                  [](Router &router) { openRoute(QStringLiteral("toursReset"), &router); });
              // Draws both outcomes. Each pass writes its own file, and the flag is captured by
              // value for the step below.
              for (bool success : { true, false }) {
                  ok &= render(prefix
                          + (success ? QStringLiteral("repair_ok.png") : QStringLiteral("repair_failed.png")),
                      {}, [success](Router &) {
                          // The result dialog is built directly from the flag, so no repair has to
                          // run for the picture.
                          DialogHost::instance().show(
                              QStringLiteral("PopupDialog"), repairNetworkResultDialog(success));
                      });
              }
              return ok;
          });
    return ok ? 0 : 1;
}
