/*
 * Builds the states of the connect control's dialogs and shows them through the dialog host. The
 * two failure dialogs share codedDialog(), which prefers texts written for the exact code. Texts
 * are looked up while a state is being made, so it should be made just before it is shown. The
 * states are created without a parent, and the caller has to pass them on.
 */
#include "shell/pages/connection_dialogs.h"

#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/network/location_upsell_state.h"
#include "shell/theme/app_theme.h"

namespace {
const QColor kWarningYellow = QColor::fromRgba(0xFFFBC02D);

// The order matters, as the specific key has to come before the general one. Code "42" gives
// "connection_error_42_title", then "connection_failed_title".
QStringList keysOf(const QString &prefix, const QString &code, const QString &suffix, const QString &fallback)
{
    return { prefix + code + suffix, fallback };
}

// A dialog of a failure's code: "<prefix><code>_title" and "_msg" (the code
// filled in), else the general title and message.
PopupDialogState *codedDialog(const QString &header, const QColor &titleColor, const QString &prefix,
    const QString &code, const QString &generalTitle, const QString &generalMessage)
{
    const LocaleModel &locale = LocaleModel::instance();
    auto *state = new PopupDialogState;
    state->setHeaderView(header);
    state->setTitleColor(titleColor);
    state->setTitle(locale.translateFirst(keysOf(prefix, code, QStringLiteral("_title"), generalTitle)));
    // The code is passed in for either message, so the general text can name it too.
    state->setMessage(locale.translateFirst(keysOf(prefix, code, QStringLiteral("_msg"), generalMessage),
        std::nullopt, { { QStringLiteral("error_code"), code } }));
    return state;
}
} // namespace

PopupDialogState *connectionErrorDialog(const QString &code)
{
    // The brand's error picture, or its badge where the brand has none.
    return codedDialog(QStringLiteral("ErrorImage"), AppTheme::failureRed(),
        QStringLiteral("connection_error_"), code, QStringLiteral("connection_failed_title"),
        QStringLiteral("connection_failed_msg"));
}

PopupDialogState *noLocationDialog()
{
    const LocaleModel &locale = LocaleModel::instance();
    auto *state = new PopupDialogState;
    state->setHeaderView(QStringLiteral("WarningDialogIcon"));
    state->setTitleColor(kWarningYellow);
    state->setTitle(locale.translate(QStringLiteral("no_location_title")));
    state->setMessage(locale.translate(QStringLiteral("no_location_msg")));
    state->setDismissLabel(locale.translate(QStringLiteral("no_location_msg_button")));
    return state;
}

LocationUpsellState *planExpiredDialog(bool signedIn)
{
    const LocaleModel &locale = LocaleModel::instance();
    // The region upsell's form: warning header, close icon, share action and
    // a full-width dismiss button; only the texts differ.
    auto *state = new LocationUpsellState;
    // A guest's text is tried first and the plain one is the fallback: "title" looks for
    // "guest_plan_expired_title", then "plan_expired_title". Guest texts can therefore be added
    // one at a time.
    auto text = [&](const QString &part) {
        const QString plain = QStringLiteral("plan_expired_") + part;
        if (signedIn)
            return locale.translate(plain);
        return locale.translateFirst({ QStringLiteral("guest_") + plain, plain });
    };
    state->setTitle(text(QStringLiteral("title")));
    state->setMessage(text(QStringLiteral("msg")));
    state->setDismissLabel(text(QStringLiteral("button")));
    return state;
}

PopupDialogState *vpnAccessErrorDialog(const QString &code)
{
    // Works like connectionErrorDialog() but with the warning look and its own keys, so the same
    // code can have a different text in each dialog.
    return codedDialog(QStringLiteral("WarningDialogIcon"), kWarningYellow,
        QStringLiteral("vpn_access_error_"), code, QStringLiteral("vpn_access_error_title"),
        QStringLiteral("vpn_access_error_msg"));
}

bool dialogContextMounted()
{
    Router *router = DialogHost::router();
    // A missing router counts as not mounted.
    return router && router->isMounted();
}

void showDialogAndForget(const QString &view, QObject *state)
{
    // View and state are parameters, not captures: captures live in the lambda object, which is
    // gone after this statement, while parameters are copied into the coroutine and last until it
    // ends. For the state only the pointer is copied, so the object itself must outlive the
    // dialog's use of it.
    spawnGuarded([](QString view, QObject *state) -> QCoro::Task<> {
        co_await DialogHost::instance().show(std::move(view), state);
    }(view, state));
}
