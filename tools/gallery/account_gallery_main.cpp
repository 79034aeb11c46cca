// Renders the sign-in page, the user-name recovery and the account
// deletion's confirmation in both brands and both languages to PNG files:
//   xvfb-run -a <build>/tools/korvinet-account-gallery [out-dir]
#include "account/pages/account_pages.h"
#include "account/pages/delete_account_dialog_state.h"
#include "account/pages/login_page_state.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/open_route.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {
bool render(
    const QString &path, const QStringList &locations, const std::function<void(Router &)> &before = {})
{
    return route_gallery::render(path, locations, &addAccountPages, before);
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
