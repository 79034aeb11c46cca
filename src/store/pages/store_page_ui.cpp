/*
 * Coroutine helpers that let store page states open dialogs, refresh the configuration and follow
 * links. Those with a result hand it back to the awaiting caller; the account prompt and the
 * refresh report nothing.
 */
#include "store/pages/store_page_ui.h"

#include "api/remote_config.h"
#include "content/link_opener.h"
#include "platform/guarded_zone.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/routes/open_route.h"
#include "store/pages/payment_method_picker_state.h"

#include <chrono>

namespace {
constexpr std::chrono::seconds kConfigInterval { 60 };

} // namespace

namespace StorePageUi {

QCoro::Task<std::optional<QString>> pickMethod()
{
    return showPaymentMethodPicker();
}

QCoro::Task<QVariant> popup(PopupDialogState *state)
{
    return DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
}

void accountRequired()
{
    // Not awaited: the caller carries on and learns nothing of how the prompt ended.
    spawnGuarded(showAccountRequiredDialog(rootRouteContext()));
}

QCoro::Task<bool> confirm(QString title, QString body)
{
    auto *state = new AppDialogState;
    state->setTitle(title);
    if (!body.isEmpty())
        state->setContentTexts({ body });
    QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("AppDialog"), state);
    const QVariant answer = co_await std::move(shown);
    // Only a real bool counts as an answer. An invalid variant gives false, and so does the text
    // "true", which toBool() alone would turn into true.
    co_return answer.metaType() == QMetaType::fromType<bool>() && answer.toBool();
}

QCoro::Task<> refreshConfig()
{
    RemoteConfig::FetchOptions options;
    options.interval = kConfigInterval;
    QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
    // The fetch result is dropped, so callers can't tell a fresh configuration from a skipped
    // fetch.
    co_await std::move(fetch);
}

QCoro::Task<bool> launchLink(QString link, QString eventType)
{
    LinkOptions options;
    options.type = eventType;
    QCoro::Task<bool> launch = launchExternalLink(std::move(link), std::move(options));
    co_return co_await std::move(launch);
}

} // namespace StorePageUi
