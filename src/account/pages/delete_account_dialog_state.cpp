/*
 * Asks for a typed word before the account is deleted, then carries the deletion out.
 * DeleteAccountDialogState compares the typed text with the word and closes with true once they
 * match. confirmDeleteAccount() shows that dialog, logs the answer, starts deleteAccountFlow()
 * without waiting for its end and returns the answer. The flow shows a loading overlay, runs
 * deleteAccount() and reports success or failure in a dialog. After a success it goes home and, if
 * an update was marked as running, resumes the held-back check.
 */
#include "account/pages/delete_account_dialog_state.h"

#include "account/pages/pending_update_check.h"

#include "account/account_deletion.h"
#include "account/user_model.h"
#include "api/remote_config.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"
#include "shell/theme/app_theme.h"

#include <QPointer>

// The word is translated once here, so a language change while the dialog is open does not alter
// what has to be typed.
DeleteAccountDialogState::DeleteAccountDialogState(QObject *parent)
    : QObject(parent)
    , m_word(translated(QStringLiteral("confirm_delete_account")))
{ }

void DeleteAccountDialogState::setTyped(const QString &typed)
{
    if (typed == m_typed)
        return;
    m_typed = typed;
    m_confirmed = deletionWordMatches(m_typed, m_word);
    Q_EMIT changed();
}

QString DeleteAccountDialogState::title() const
{
    return translated(QStringLiteral("acc_deletion_title"));
}
QString DeleteAccountDialogState::message() const
{
    return translated(QStringLiteral("acc_deletion_msg"), QString());
}
bool DeleteAccountDialogState::messageIsHtml() const
{
    // Judged from the translated text, so one language may use markup and another plain text.
    return looksLikeHtml(message());
}

bool DeleteAccountDialogState::instructionIsHtml() const
{
    return looksLikeHtml(instruction());
}

QString DeleteAccountDialogState::instruction() const
{
    return translated(QStringLiteral("confirm_delete_account_instruction"), QString());
}
QString DeleteAccountDialogState::errorText() const
{
    return translated(QStringLiteral("confirm_delete_account_error_msg"));
}
QString DeleteAccountDialogState::confirmLabel() const
{
    return translated(QStringLiteral("delete"));
}
QString DeleteAccountDialogState::cancelLabel() const
{
    return translated(QStringLiteral("cancel"));
}

void DeleteAccountDialogState::confirm()
{
    // Confirming does nothing until the typed word matches.
    if (m_confirmed)
        popDialogState(this, QVariant(true));
}

void DeleteAccountDialogState::cancel()
{
    // An invalid value, which confirmDeleteAccount() returns as no answer.
    popDialogState(this, QVariant());
}

QCoro::Task<std::optional<bool>> confirmDeleteAccount(Router *context)
{
    QPointer<Router> page(context);
    auto *state = new DeleteAccountDialogState;
    QString view = QStringLiteral("DeleteAccountDialog");
    QCoro::Task<QVariant> shown = DialogHost::instance().show(std::move(view), state);
    const QVariant result = co_await std::move(shown);
    // The result must really be a bool: the text "true" would convert to true but is no
    // confirmation here.
    const bool confirmed = result.typeId() == QMetaType::Bool && result.toBool();
    if (auto *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("delete_acc"), { { QStringLiteral("value"), confirmed } });
    // Spawned, not awaited: the caller can have its answer while the deletion is still under way.
    if (confirmed && page && page->isMounted())
        spawnGuarded(deleteAccountFlow(page));
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return confirmed;
}

QCoro::Task<> deleteAccountFlow(Router *context)
{
    QPointer<Router> page(context);
    // Taken first: a flow that could not run the held-back check never starts.
    PendingUpdateCheck &pendingUpdate = ServiceRegistry::instance().get<PendingUpdateCheck>();
    const RootModels root = rootModels();
    UserModel *model = root.user.data();
    // Without a model the flow ends before the overlay appears.
    if (!model)
        co_return;
    auto *overlay = new LoadingOverlay;
    spawnGuarded(overlay->show());
    // The callbacks set these by reference; if neither runs, no dialog follows.
    bool succeeded = false;
    bool failed = false;
    std::function<void(std::exception_ptr)> onError = [&failed](std::exception_ptr) { failed = true; };
    std::function<void(bool)> onDone = [&succeeded](bool) { succeeded = true; };
    QCoro::Task<> deletion = deleteAccount(
        *model, onError, onDone, AccountDeletionModels { root.access, root.store, root.nodes });
    co_await std::move(deletion);
    // The overlay goes before the page is checked, so it is removed even when the page has closed
    // meanwhile.
    overlay->dismiss();
    overlay->deleteLater();
    if (!page || !page->isMounted())
        co_return;
    auto *state = new PopupDialogState;
    if (succeeded) {
        state->setHeaderView(QStringLiteral("SuccessDialogIcon"));
        state->setTitle(translated(QStringLiteral("acc_deletion_success_title")));
        QString view = QStringLiteral("PopupDialog");
        QCoro::Task<QVariant> shown = DialogHost::instance().show(std::move(view), state);
        // Waits for the dialog to close, so the move to the home page comes after it.
        co_await std::move(shown);
        OpenRouteOptions home;
        home.go = true;
        openRoute(QStringLiteral("home"), rootRouteContext(), home);
        if (RemoteConfig::updateInfo().value(QStringLiteral("isUpdating")).toBool()) {
            // Switched off before resume(), so the check starts with no update marked as running.
            RemoteConfig::setUpdating(false);
            pendingUpdate.resume();
        }
    } else if (failed) {
        state->setHeaderView(QStringLiteral("ErrorImage"));
        state->setTitleColor(AppTheme::failureRed());
        state->setTitle(translated(QStringLiteral("acc_deletion_error_title")));
        state->setMessage(translated(QStringLiteral("acc_deletion_error_msg")));
        QString view = QStringLiteral("PopupDialog");
        QCoro::Task<QVariant> shown = DialogHost::instance().show(std::move(view), state);
        co_await std::move(shown);
    } else {
        // The dialog host has not been given this state, so it is freed here.
        delete state;
    }
}
