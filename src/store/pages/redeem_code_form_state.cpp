/*
 * Runs a form that redeems a code through the store model. The text comes from the caller, the
 * field or the install link, and later changes go through setCode(), which signals only real
 * changes. submit() checks sign-in, then the characters, then the busy flag, before it raises the
 * overlay and sends the request. The request's callbacks lower the overlay and open the result
 * dialog, testing that the form still exists where they need it.
 */
#include "store/pages/redeem_code_form_state.h"

#include "account/account_input.h"
#include "account/user_model.h"
#include "core/app_values.h"
#include "core/install_link.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "store/pages/reward_ui.h"
#include "store/store_model.h"

namespace {
// Drops the dialog's answer, so callers get a plain task they can spawn or await.
QCoro::Task<> showPopup(PopupDialogState *state)
{
    QString view = QStringLiteral("PopupDialog");
    QCoro::Task<QVariant> shown = RewardUi::showDialog(std::move(view), state);
    co_await std::move(shown);
}
} // namespace

RedeemCodeFormState::RedeemCodeFormState(
    Router *context, std::optional<QString> code, UserModel *users, StoreModel *store, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_users(users)
    , m_store(store)
    , m_code(code.value_or(QString()))
{
    // The texts follow the language and showDescription() follows the user, so both sources feed
    // the one textsChanged signal.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &RedeemCodeFormState::textsChanged);
    if (m_users)
        connect(m_users, &UserModel::changed, this, &RedeemCodeFormState::textsChanged);
    // Tests for an absent code, not an empty one: a caller that passes "" gets an empty field and
    // no read of the install link.
    if (!code)
        spawnGuarded(fillFromInstallLink());
}

QCoro::Task<> RedeemCodeFormState::fillFromInstallLink()
{
    // The form may be closed while the read is pending, so no member is touched before the check
    // after the await.
    const ResumeGuard self(this);
    QCoro::Task<> read = readInstallLinkParams();
    co_await std::move(read);
    if (!self)
        co_return;
    // Only a gift link (code and sender) fills the field.
    const QMap<QString, QString> params = AppValues::installLinkParams();
    const QString sc = params.value(QStringLiteral("sc"));
    if (!sc.isEmpty() && !params.value(QStringLiteral("u")).isEmpty())
        setCode(sc);
}

void RedeemCodeFormState::setCode(const QString &code)
{
    // Ends the loop of a two-way binding: when the field writes the same text back after
    // codeChanged, nothing more is emitted.
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
}

void RedeemCodeFormState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

bool RedeemCodeFormState::showDescription() const
{
    // user() is followed only after isSignedIn() has said yes, so this test must stay first.
    if (!m_users || !m_users->isSignedIn())
        return false;
    const QString type = m_users->user()->type;
    return type == QLatin1String("vip") || type == QLatin1String("regular");
}

QString RedeemCodeFormState::titleText() const
{
    return translated(QStringLiteral("redeem_code"));
}

QString RedeemCodeFormState::hintText() const
{
    return translated(QStringLiteral("placeholder_redeem_code"));
}

QString RedeemCodeFormState::descriptionText() const
{
    return translated(QStringLiteral("redeem_desc"));
}

QString RedeemCodeFormState::buttonText() const
{
    return translated(QStringLiteral("redeem_button"));
}

// Static, so it can serve as the store's error callback even when the form has gone.
void RedeemCodeFormState::showRedeemFailed(std::exception_ptr error)
{
    PopupDialogState *state = errorDialog(translated(QStringLiteral("redeem_failed")));
    state->setMessage(TracedException::textOf(error));
    spawnGuarded(showPopup(state));
}

QCoro::Task<> RedeemCodeFormState::showSuccess()
{
    const ResumeGuard self(this);
    auto *state = new PopupDialogState;
    state->setHeaderView(QStringLiteral("RewardsSuccessIcon"));
    state->setTitle(translated(QStringLiteral("redeem_success")));
    QCoro::Task<> shown = showPopup(state);
    // Waits until the dialog is closed, so the redeemed code stays in the field behind it until
    // then.
    co_await std::move(shown);
    if (!self)
        co_return;
    if (self)
        setCode(QString());
}

void RedeemCodeFormState::submit()
{
    // Comes first, so a signed-out user gets the account prompt whatever the field holds.
    if (!m_users || !m_users->isSignedIn()) {
        RewardUi::requireAccount(m_context, false);
        return;
    }
    // Checked on the text as typed: blanks around a bad character count too.
    if (hasForbiddenChars(m_code)) {
        PopupDialogState *state = errorDialog(translated(QStringLiteral("redeem_failed")));
        state->setMessage(translated(QStringLiteral("invalid_character")));
        spawnGuarded(showPopup(state));
        return;
    }
    if (m_busy || !m_store)
        return;
    setBusy(true);
    // showOverlay() deletes the overlay once it has closed, and the form deletes it as its child,
    // so the callbacks hold a QPointer.
    QPointer<LoadingOverlay> overlay = new LoadingOverlay(this);
    RewardUi::showOverlay(overlay);
    QPointer<RedeemCodeFormState> self(this);
    // The overlay and the form are tested apart because either may be gone when the request ends.
    auto onDone = [self, overlay] {
        if (overlay)
            overlay->dismiss();
        if (self)
            self->setBusy(false);
    };
    auto onSuccess = [self](const QJsonObject &) {
        if (self)
            spawnGuarded(self->showSuccess());
    };
    // Blanks are trimmed only for the request: " AB12 " is sent as "AB12" while the field keeps
    // the typed text.
    spawnGuarded(
        m_store->redeemCode(m_code.trimmed(), &RedeemCodeFormState::showRedeemFailed, onDone, onSuccess));
}
