// Renders the sign-in page, the user-name recovery, the device page, the
// guest trial's dialogs and the account
// deletion's confirmation in both brands and both languages to PNG files:
//   xvfb-run -a <build>/tools/korvinet-account-gallery [out-dir]
#include "account/pages/account_pages.h"
#include "account/pages/delete_account_dialog_state.h"
#include "account/pages/login_page_state.h"
#include "account/pages/manage_section_state.h"
#include "account/user_model.h"
#include "api/config_consts.h"
#include "app/app_graph.h"
#include "content/pages/content_pages.h"
#include "content/pages/update_dialog_body_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "platform/url_launcher.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/pages/guest_mode_offer.h"
#include "shell/routes/open_route.h"
#include "tests/support/mounted_root_models.h"
#include "tools/gallery/gallery_support.h"
#include "tools/gallery/route_gallery.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// Takes a fixed series of pictures for each brand and language and reports through the exit status
// whether they were written. Each picture is one call of render, which gets either route locations
// or a hook that opens a route with parameters or shows a dialog with a prepared state. The
// pictures share one user model, the global config values and the dialog host, so their order
// matters: the signed-out account page comes before the sign-ins, and what a pass changes for
// later pictures is undone before the next pass.
Q_IMPORT_QML_PLUGIN(KorvinetPlugin)

namespace {
// A signed-in user of the given kind, with an e-mail and a phone.
void signIn(UserModel &users, const QString &kind)
{
    // The user is built from a reply-shaped object rather than field by field, so it takes the
    // same parsing path as a server's answer. The kind lands in access.type: signIn(users, "vip")
    // gives a user whose access type is vip. The end time lies far ahead, so the date does not
    // tell on the pictures.
    users.setUser(User::fromReply(
        QJsonObject { { "status", "ok" }, { "token", QJsonObject { { "id", "t" }, { "token", "tok" } } },
            { "user",
                QJsonObject { { "uid", 7 }, { "name", "alice" }, { "email", "alice@example.com" },
                    { "phone", "8613911112222" }, { "access", QJsonObject { { "type", kind } } },
                    { "endtime", "2099-01-01 00:00:00" } } } }));
}

// Adds this gallery's page set to route_gallery::render. Fixed pages are named by location; a page
// that needs parameters, or a dialog, passes an empty list and does its work in the hook. Without
// a hook an empty std::function is handed on.
bool render(
    const QString &path, const QStringList &locations, const std::function<void(Router &)> &before = {})
{
    const auto pages = [](RouteEnv &env) {
        addAccountPages(env);
        addContentPages(env);
    };
    // The result goes back unchanged, and main folds it into the exit status.
    return route_gallery::render(path, locations, pages, before);
}
} // namespace

// The gallery opens no browser.
class QuietLauncher final : public UrlLauncher
{
public:
    // Reports success, so the calling page carries on as if the address had been opened.
    bool launch(const QUrl &) override { return true; }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The pages take the graph's collaborators.
    buildAppGraph(AppBoundaries {}, nullptr);
    // The launcher is registered by address, so it has to live as long as pages can ask for it; as
    // a local of main it outlasts the rendering below.
    QuietLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    const QString out = prepareGallery(argc, argv);
    // Every sign-up method on, so the pages show each of them.
    ConfigConsts::set(QStringLiteral("phone_register_status"), QStringLiteral("true"));
    ConfigConsts::set(QStringLiteral("username_register_status"), QStringLiteral("true"));
    ConfigConsts::set(QStringLiteral("phone_countries"), QStringLiteral("CN|US|JP"));
    // The model works without its three collaborators here because the gallery only puts users in
    // and takes them out with setUser.
    UserModel users { nullptr, nullptr, nullptr };
    RootModels root;
    // The root models hold a plain pointer to users. Locals are destroyed in reverse order, so
    // mountedModels goes first and the user model is still there while it is being taken down.
    root.user = &users;
    const MountedRootModels mountedModels(root);
    // The callback runs once per combination, and its prefix goes in front of each file name,
    // which keeps the passes from overwriting each other's pictures. The two unnamed arguments are
    // not needed, since the texts are looked up through LocaleModel.
    const bool ok = forEachBrandAndLanguage(
        out, [&](const QString &, const QString &, const QString &prefix) {
            // This flag belongs to one pass and hides the outer one. The &= operator does not
            // short-circuit, so a picture that fails marks the pass as failed while the remaining
            // pictures are still taken.
            bool ok = true;
            ok &= render(prefix + QStringLiteral("login.png"), { QStringLiteral("/login") });
            // The name and password travel as route parameters, which is why this picture opens
            // the route by name in the hook instead of giving a location.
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
                // The text is put in before the dialog is shown, so the picture has the field
                // already filled.
                state->setTyped(QStringLiteral("wrong"));
                DialogHost::instance().show(QStringLiteral("DeleteAccountDialog"), state);
            });
            ok &= render(prefix + QStringLiteral("about.png"), { QStringLiteral("/about") });
            ok &= render(prefix + QStringLiteral("update_offer.png"), {}, [](Router &) {
                auto *state = new PopupDialogState;
                state->setHeaderView(QStringLiteral("UpdateDialogIcon"));
                state->setTitle(LocaleModel::instance().translate(QStringLiteral("update_title")));
                // The translated text has placeholders that are filled from this map: new_version
                // becomes 3.3.0 and message becomes the release note. The middle argument is
                // passed as nullopt only to reach the map.
                state->setMessage(
                    LocaleModel::instance().translate(QStringLiteral("has_update"), std::nullopt,
                        { { QStringLiteral("new_version"), QStringLiteral("3.3.0") },
                            { QStringLiteral("message"),
                                QStringLiteral("Faster start-up and fewer reconnects.") } }));
                state->setParagraphAlignment(Qt::AlignLeft);
                state->setDismissLabel(LocaleModel::instance().translate(QStringLiteral("update_button")));
                DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
            });
            // Uses the same PopupDialog view as the update offer, but sets neither message nor
            // dismiss label, so the picture shows what the dialog makes of a state without them.
            ok &= render(prefix + QStringLiteral("update_none.png"), {}, [](Router &) {
                auto *state = new PopupDialogState;
                state->setHeaderView(QStringLiteral("NoUpdateDialogIcon"));
                state->setTitle(LocaleModel::instance().translate(QStringLiteral("no_update_title")));
                // The value is read as alpha, red, green, blue: the leading FF makes the amber
                // title fully opaque.
                state->setTitleColor(QColor::fromRgba(0xFFFFC107));
                DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
            });
            ok &= render(prefix + QStringLiteral("update_failed.png"), {}, [](Router &) {
                // Nothing listens on port 1: the download fails at once.
                DialogHost::instance().show(QStringLiteral("UpdateDialog"),
                    new UpdateDialogBodyState(
                        LocaleModel::instance().translate(QStringLiteral("update_title")),
                        QStringLiteral("http://127.0.0.1:1/korvinet_mac.pkg")));
            });
            ok &= render(prefix + QStringLiteral("unbind.png"), {}, [](Router &router) {
                // Builds one device entry with the keys the device page reads its list from.
                // Model, platform and system version are the same for each entry made here; id,
                // device, name and last use vary.
                const auto row = [](int id, const QString &device, const QString &name, const QString &used) {
                    return QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("device"), device },
                        { QStringLiteral("device_name"), name },
                        { QStringLiteral("device_model"), QStringLiteral("ThinkPad X1") },
                        { QStringLiteral("platform"), QStringLiteral("linux") },
                        { QStringLiteral("device_os_version"), QStringLiteral("12") },
                        { QStringLiteral("last_used"), used } };
                };
                // The callback finishes at once without doing anything. It is declared with its
                // full type because QVariant::fromValue stores the static type of its argument;
                // with auto the variant would carry the lambda's own type instead of the callback
                // type.
                const RoutePendingTextCallback login
                    = [](const std::optional<QString> &) -> QCoro::Task<> { co_return; };
                OpenRouteOptions options;
                // The three entries cover different cases: one with this device's own id, one from
                // another device whose last use is the epoch date, and one that has nothing but an
                // id, so that the page must cope with missing keys.
                options.params = QVariantMap {
                    { QStringLiteral("tokens"),
                        QVariantList { row(1, AppValues::deviceId(), QStringLiteral("Work desk"),
                                           QStringLiteral("2026-12-20 09:30:00")),
                            row(2, QStringLiteral("other"), QStringLiteral("Home laptop"),
                                QStringLiteral("1970-01-01 00:00:00")),
                            QVariantMap { { QStringLiteral("id"), 3 } } } },
                    { QStringLiteral("login"), QVariant::fromValue(login) }
                };
                openRoute(QStringLiteral("unbind"), &router, options);
            });
            ok &= render(prefix + QStringLiteral("guest_sheet.png"), {}, [](Router &) {
                DialogHost::instance().show(QStringLiteral("GuestSheet"), new GuestSheetState);
            });
            // Takes the first of two pictures of GuestChoiceDialog. Both use AccountRequiredState
            // with a close button, a full-width dismiss button and the same two labels; they
            // differ in title, message and, for the failure, header and title colour.
            ok &= render(prefix + QStringLiteral("guest_status.png"), {}, [](Router &) {
                auto *state = new AccountRequiredState;
                state->setCloseButton(true);
                state->setTitle(LocaleModel::instance().translate(QStringLiteral("guest_status_title")));
                state->setMessage(LocaleModel::instance().translate(QStringLiteral("guest_status_msg")));
                state->setFullWidthDismiss(true);
                state->setDismissLabel(
                    LocaleModel::instance().translate(QStringLiteral("no_account_signup_button")));
                state->setActionLabel(
                    LocaleModel::instance().translate(QStringLiteral("login_existing_account")));
                DialogHost::instance().show(QStringLiteral("GuestChoiceDialog"), state);
            });
            ok &= render(prefix + QStringLiteral("guest_failed.png"), {}, [](Router &) {
                auto *state = new AccountRequiredState;
                state->setCloseButton(true);
                state->setHeaderView(QStringLiteral("ErrorImage"));
                state->setTitleColor(QColor::fromRgba(0xFFF44336));
                state->setTitle(LocaleModel::instance().translate(QStringLiteral("guest_mode_failed_title")));
                // The message is derived from an error text by GuestModeOffer, not looked up by
                // key here, so the picture shows the wording that this particular failure leads
                // to.
                state->setMessage(GuestModeOffer::failureMessage(QStringLiteral("over limit guest")));
                state->setFullWidthDismiss(true);
                state->setDismissLabel(
                    LocaleModel::instance().translate(QStringLiteral("no_account_signup_button")));
                state->setActionLabel(
                    LocaleModel::instance().translate(QStringLiteral("login_existing_account")));
                DialogHost::instance().show(QStringLiteral("GuestChoiceDialog"), state);
            });
            ok &= render(prefix + QStringLiteral("guest_success.png"), {}, [](Router &) {
                auto *state = new PopupDialogState;
                state->setHeaderView(QStringLiteral("GuestSuccessIcon"));
                state->setTitle(
                    LocaleModel::instance().translate(QStringLiteral("guest_mode_success_title")));
                state->setMessage(
                    LocaleModel::instance().translate(QStringLiteral("guest_mode_success_msg")));
                DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
            });
            // Opens the code page for a registration by e-mail: the address is in name, and there
            // is neither phone nor dialCode. The next two pictures give those instead of a name.
            ok &= render(prefix + QStringLiteral("code_register.png"), {}, [](Router &router) {
                OpenRouteOptions options;
                options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("register") },
                    { QStringLiteral("name"), QStringLiteral("me@example.com") } };
                openRoute(QStringLiteral("code"), &router, options);
            });
            // Shared by the plain phone picture and the one with the country list open, so the two
            // differ in the list alone. The hooks capture the map by value and each own a copy.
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
                    // The list can be opened only once the page that holds it exists, so the call
                    // is put off. The timer fires from the event loop, which means events must
                    // still be processed at 500 ms, and the grab must come later, for the list to
                    // be in the picture.
                    QTimer::singleShot(500, [] {
                        // The hook is given the router and not the window, so the chooser is
                        // looked for by object name in the top-level windows. Windows that are not
                        // Quick windows, or do not hold it, are passed over; if none does, the
                        // picture is taken with the list closed and nothing is reported.
                        for (QWindow *window : QGuiApplication::topLevelWindows())
                            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                                if (QObject *chooser
                                    = quick->findChild<QObject *>(QStringLiteral("phone_country_chooser")))
                                    QMetaObject::invokeMethod(chooser, "open");
                    });
                });
            // Opens the same code page for setting a password; type is the only parameter, so the
            // page has no name or phone to show.
            ok &= render(prefix + QStringLiteral("code_pass_set.png"), {}, [](Router &router) {
                OpenRouteOptions options;
                options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("pass_set") } };
                openRoute(QStringLiteral("code"), &router, options);
            });
            // Gives all three sign-up methods the same values and changes only accType, so the
            // page has to pick the ones that fit: register_phone.png, for example, is taken with
            // an e-mail and a user name present as well. The captured pointer refers to a string
            // literal and stays valid in the hook.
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
            // Takes the register page with type pass_set and without accType, so it is the type
            // and not a sign-up method that decides the page's form.
            ok &= render(prefix + QStringLiteral("register_pass_set.png"), {}, [](Router &router) {
                OpenRouteOptions options;
                options.params = QVariantMap { { QStringLiteral("type"), QStringLiteral("pass_set") },
                    { QStringLiteral("name"), QStringLiteral("me@example.com") } };
                openRoute(QStringLiteral("register"), &router, options);
            });
            // Must come before the sign-ins below. In the first pass no user has been set yet, and
            // in later passes the end of the previous one has cleared it.
            ok &= render(prefix + QStringLiteral("account_signed_out.png"), { QStringLiteral("/account") });
            // The last kind, vip, stays signed in after the loop, and the deletion and account
            // management pictures below rely on that user.
            for (const char *kind : { "free", "regular", "vip" }) {
                signIn(users, QString::fromLatin1(kind));
                ok &= render(prefix + QStringLiteral("account_%1.png").arg(QLatin1String(kind)),
                    { QStringLiteral("/account") });
            }
            // The value is a JSON object kept as a string. It is set for one picture only, so
            // account_vip.png and account_vip_delete.png show the same user without and with it.
            ConfigConsts::set(QStringLiteral("acc_deletion_status"),
                QStringLiteral(R"({"status": "true", "macos": "all"})"));
            ok &= render(prefix + QStringLiteral("account_vip_delete.png"), { QStringLiteral("/account") });
            // Left in place, the value would also apply to the management pages below and to the
            // account pictures of the next pass.
            ConfigConsts::remove(QStringLiteral("acc_deletion_status"));
            ok &= render(prefix + QStringLiteral("account_manage.png"), { QStringLiteral("/accountManage") });
            ok &= render(prefix + QStringLiteral("account_manage_open.png"),
                { QStringLiteral("/accountManage") }, [](Router &) {
                    // Opens two sections for one picture after the page has had time to appear.
                    // Each card carries its state object in the section property; a missing card,
                    // or a property of another type, gives null and that section stays closed.
                    QTimer::singleShot(100, [] {
                        for (QWindow *window : QGuiApplication::topLevelWindows())
                            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                                for (const char *name : { "email_section", "password_section" })
                                    if (QObject *card
                                        = quick->findChild<QObject *>(QString::fromLatin1(name)))
                                        if (auto *section
                                            = card->property("section").value<ManageSectionState *>())
                                            section->toggleEditing();
                    });
                });
            ok &= render(prefix + QStringLiteral("account_manage_code.png"),
                { QStringLiteral("/accountManage") }, [](Router &) {
                    // Does the same for the phone section alone, but goes one step further than
                    // opening it, to the form as it looks after a code has been asked for.
                    QTimer::singleShot(100, [] {
                        for (QWindow *window : QGuiApplication::topLevelWindows())
                            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                                if (QObject *card
                                    = quick->findChild<QObject *>(QStringLiteral("phone_section")))
                                    if (auto *section
                                        = card->property("section").value<ManageSectionState *>()) {
                                        // The order is that of a user at the form: the section is
                                        // opened and the password is filled in before the code is
                                        // requested, so sendCode finds it in place.
                                        section->toggleEditing();
                                        section->setPassword(QStringLiteral("secret"));
                                        section->sendCode();
                                    }
                    });
                });
            // Signs the vip user out, so that the next pass starts without one and its signed-out
            // picture is right.
            users.setUser(std::nullopt);
            return ok;
        });
    // One failed picture in a pass makes that pass return false, which is meant to reach the shell
    // as a non-zero status.
    return ok ? 0 : 1;
}
