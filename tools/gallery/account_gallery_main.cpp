// Renders the sign-in page, the user-name recovery and the account
// deletion's confirmation in both brands and both languages to PNG files:
//   xvfb-run -a <build>/tools/korvinet-account-gallery [out-dir]
#include "account/pages/account_pages.h"
#include "account/pages/delete_account_dialog_state.h"
#include "account/pages/login_page_state.h"
#include "api/config_consts.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/open_route.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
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
    // Every sign-up method on, so the pages show each of them.
    ConfigConsts::set(QStringLiteral("phone_register_status"), QStringLiteral("true"));
    ConfigConsts::set(QStringLiteral("username_register_status"), QStringLiteral("true"));
    ConfigConsts::set(QStringLiteral("phone_countries"), QStringLiteral("CN|US|JP"));
    const bool ok = forEachBrandAndLanguage(
        out, [&](const QString &, const QString &, const QString &prefix) {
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
            ok &= render(prefix + QStringLiteral("code_register.png"), {}, [](Router &router) {
                OpenRouteOptions options;
                options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("register") },
                    { QStringLiteral("name"), QStringLiteral("me@example.com") } };
                openRoute(QStringLiteral("code"), &router, options);
            });
            const QVariantMap phoneArgs { { QStringLiteral("type"), QStringLiteral("register") },
                { QStringLiteral("phone"), QStringLiteral("13911112222") },
                { QStringLiteral("dialCode"), QStringLiteral("86") } };
            ok &= render(prefix + QStringLiteral("code_register_phone.png"), {}, [phoneArgs](Router &router) {
                OpenRouteOptions options;
                options.params = phoneArgs;
                openRoute(QStringLiteral("code"), &router, options);
            });
            ok &= render(
                prefix + QStringLiteral("code_country_chooser.png"), {}, [phoneArgs](Router &router) {
                    OpenRouteOptions options;
                    options.params = phoneArgs;
                    openRoute(QStringLiteral("code"), &router, options);
                    QTimer::singleShot(500, [] {
                        for (QWindow *window : QGuiApplication::topLevelWindows())
                            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                                if (QObject *chooser
                                    = quick->findChild<QObject *>(QStringLiteral("phone_country_chooser")))
                                    QMetaObject::invokeMethod(chooser, "open");
                    });
                });
            ok &= render(prefix + QStringLiteral("code_pass_set.png"), {}, [](Router &router) {
                OpenRouteOptions options;
                options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("pass_set") } };
                openRoute(QStringLiteral("code"), &router, options);
            });
            for (const char *method : { "email", "phone", "username" })
                ok &= render(prefix + QStringLiteral("register_%1.png").arg(QLatin1String(method)), {},
                    [method](Router &router) {
                        OpenRouteOptions options;
                        options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("register") },
                            { QStringLiteral("accType"), QString::fromLatin1(method) },
                            { QStringLiteral("name"), QStringLiteral("me@example.com") },
                            { QStringLiteral("username"), QStringLiteral("swift-otter-21") },
                            { QStringLiteral("phone"), QStringLiteral("13911112222") },
                            { QStringLiteral("dialCode"), QStringLiteral("86") } };
                        openRoute(QStringLiteral("register"), &router, options);
                    });
            ok &= render(prefix + QStringLiteral("register_pass_set.png"), {}, [](Router &router) {
                OpenRouteOptions options;
                options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("pass_set") },
                    { QStringLiteral("name"), QStringLiteral("me@example.com") } };
                openRoute(QStringLiteral("register"), &router, options);
            });
            ok &= render(prefix + QStringLiteral("account.png"), { QStringLiteral("/account") });
            return ok;
        });
    return ok ? 0 : 1;
}
