/*
 * Asks the user to register or log in, then turns the dialog's answer into navigation. The
 * coroutine holds a process-wide flag from before the dialog is shown until its navigation is
 * done, so a second call meanwhile ends at once. The router passed in is only watched, because it
 * can go away while the dialog is open.
 */
#include "shell/dialogs/account_required.h"

#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/open_route.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>

std::chrono::milliseconds accountRequiredCloseDelay { 350 };

namespace {
bool &openFlag()
{
    static bool open = false;
    return open;
}

// Clears the flag whatever way the dialog's road ends.
struct OpenGuard
{
    OpenGuard() { openFlag() = true; }
    ~OpenGuard() { openFlag() = false; }
    OpenGuard(const OpenGuard &) = delete;
    OpenGuard &operator=(const OpenGuard &) = delete;
};
} // namespace

bool accountRequiredOpen()
{
    return openFlag();
}

QCoro::Task<> showAccountRequiredDialog(Router *contextIn, bool replace)
{
    if (openFlag())
        co_return;
    OpenGuard guard;
    QPointer<Router> context(contextIn);
    // Started before the dialog shows, so time spent in it counts towards the delay: dismissed
    // after 200 ms, a delay of 350 ms leaves 150 ms to sleep; after 400 ms, none.
    QElapsedTimer opened;
    opened.start();

    const LocaleModel &locale = LocaleModel::instance();
    auto *state = new AccountRequiredState;
    state->setTitle(locale.translate(QStringLiteral("account_required_title")));
    state->setMessage(locale.translate(QStringLiteral("account_required_msg")));
    state->setFullWidthDismiss(true);
    state->setDismissLabel(locale.translateFirst(
        { QStringLiteral("account_required_register"), QStringLiteral("no_account_signup_button") }));
    state->setActionLabel(locale.translateFirst(
        { QStringLiteral("account_required_login"), QStringLiteral("login_existing_account") }));
    QString view = QStringLiteral("AccountRequiredDialog");
    const QVariant result = co_await DialogHost::instance().show(std::move(view), state);

    // When the caller's context went away during the wait, the root context stands in, and there
    // is no page left to replace or pop.
    if (!context || !context->isMounted()) {
        context = rootRouteContext();
        replace = false;
    }
    OpenRouteOptions options;
    options.replace = replace;
    // A plain true comes from dismiss(), whose button carries the register label here. The type is
    // tested first because a string such as "login" also converts to true.
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool()) {
        openRoute(QStringLiteral("code"), context, options);
    } else if (result.toString() == QLatin1String("login") || result.toString() == QLatin1String("code")) {
        openRoute(result.toString(), context, options);
    } else if (replace) {
        // Timers may fire a little early: wait until the delay has truly passed.
        for (auto left = accountRequiredCloseDelay - std::chrono::milliseconds(opened.elapsed());
             left.count() > 0; left = accountRequiredCloseDelay - std::chrono::milliseconds(opened.elapsed()))
            co_await QCoro::sleepFor(left);
        // Checked again, since the page may have closed during the sleep.
        if (context && context->isMounted() && context->canPop())
            context->pop();
    }
}

std::function<void(const QVariant &)> showAccountRequiredLater(Router *contextIn)
{
    QPointer<Router> context(contextIn);
    return [context](const QVariant &) { spawnGuarded(showAccountRequiredDialog(context, true)); };
}

QQuickItem *AccountRequiredState::pageStackBehind(QQuickItem *dialog) const
{
    // Climbs from the dialog's parent and searches the direct children of each ancestor, so the
    // nearest match wins; a null or parentless dialog gives null.
    for (QQuickItem *up = dialog ? dialog->parentItem() : nullptr; up; up = up->parentItem()) {
        const QList<QQuickItem *> beside = up->childItems();
        for (QQuickItem *item : beside)
            if (item != dialog && item->objectName() == QLatin1String("rootStack"))
                return item;
    }
    return nullptr;
}
