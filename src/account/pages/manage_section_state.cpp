/*
 * Runs the common course of an account-management section: open the form, request a code, confirm
 * the change, report the outcome. Buttons enter through sendCode and confirmChange, which spawn
 * the section's virtual flows; sendContactCodeFlow and confirmContactFlow are shared bodies for
 * contact changes. Both bodies test one busy flag, so a second one started meanwhile returns at
 * once. State reaches the view through changed, which also relays the count-down, the translations
 * and the user model.
 */
#include "account/pages/manage_section_state.h"

#include "account/pages/code_countdown.h"
#include "account/pages/field_keys.h"

#include "account/account_input.h"
#include "account/contact_change.h"
#include "account/pages/page_texts.h"
#include "account/user_model.h"
#include "core/dialog_presenter.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/traced_exception.h"
#include "shell/routes/root_models.h"
#include "shell/theme/app_theme.h"

// One mutable set of values serves all sections; startCountdown reads the tick anew at each start.
ManageSectionState::Timing &ManageSectionState::timing()
{
    static Timing values;
    return values;
}

ManageSectionState::ManageSectionState(QObject *parent)
    : QObject(parent)
{
    m_countdown = new CodeCountdown(this);
    connect(m_countdown, &CodeCountdown::changed, this, &ManageSectionState::changed);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &ManageSectionState::changed);
    // Null resolves to the root view's model, so the section follows that one from the start.
    setUserModel(nullptr);
}

QVariantMap ManageSectionState::texts() const
{
    QVariantMap out = translationsOf({ "password_visiblility_toggle", "placeholder_pass", "confirm_change",
        "code_send", "code_not_receive", "cancel", "update" });
    // A QString built from a literal is not null, so translatedFirstForView passes it on as a real
    // fallback; a default QString() would become std::nullopt there.
    const QString none = QString(QLatin1String(""));
    out.insert(QStringLiteral("codeHint"),
        textFirst(
            { QStringLiteral("placeholder_verification_code"), QStringLiteral("verification_code") }, none));
    out.insert(QStringLiteral("newEmailHint"),
        textFirst({ QStringLiteral("placeholder_email_new"), QStringLiteral("placeholder_email") }, none));
    out.insert(QStringLiteral("confirmEmailHint"),
        textFirst(
            { QStringLiteral("placeholder_email_new_confirm"), QStringLiteral("placeholder_email_confirm") },
            none));
    out.insert(QStringLiteral("newPhoneHint"),
        textFirst({ QStringLiteral("placeholder_phone_new"), QStringLiteral("placeholder_phone") }, none));
    out.insert(QStringLiteral("newPasswordHint"),
        textFirst({ QStringLiteral("placeholder_pass_new"), QStringLiteral("placeholder_pass_pass_set"),
                      QStringLiteral("placeholder_pass") },
            none));
    return out;
}

// Drops the old connection before making the new one, so a replaced model no longer triggers
// changed. Null returns to the root view's model; when that is missing too, nothing is connected.
void ManageSectionState::setUserModel(UserModel *model)
{
    m_userModel = model;
    disconnect(m_userConnection);
    if (UserModel *users = userModel())
        m_userConnection = connect(users, &UserModel::changed, this, &ManageSectionState::changed);
}

UserModel *ManageSectionState::userModel() const
{
    // The QPointer turns null when the given model is destroyed, and the root view's model takes
    // over.
    return m_userModel ? m_userModel.data() : rootModels().user.data();
}

void ManageSectionState::setPasswordVisible(bool visible)
{
    if (visible == m_passwordVisible)
        return;
    m_passwordVisible = visible;
    Q_EMIT changed();
}

void ManageSectionState::setCode(const QString &code)
{
    const QString digits = digitsOf(code);
    if (digits == m_code)
        return;
    m_code = digits;
    Q_EMIT changed();
}

void ManageSectionState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

int ManageSectionState::countdown() const
{
    return m_countdown->secondsLeft();
}

QString ManageSectionState::resendLabel() const
{
    return m_countdown->resendLabel();
}

QString ManageSectionState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

QString ManageSectionState::textFirst(const QStringList &keys, const QString &fallback) const
{
    return translatedFirstForView(keys, fallback);
}

void ManageSectionState::requestFocus(const QString &target)
{
    m_focusTarget = target;
    Q_EMIT focusRequested();
}

// Closing goes through the virtual resetSection, so a section's own reset runs too. Opening emits
// changed before the focus request, so bindings on editing have been notified before the view
// looks for the first field.
void ManageSectionState::toggleEditing()
{
    if (m_editing) {
        resetSection();
        return;
    }
    m_editing = true;
    Q_EMIT changed();
    requestFocus(QStringLiteral("first"));
}

void ManageSectionState::resetShared()
{
    // Each call clears its own button's flag, and both clear the shared m_busy.
    stopLoading(false);
    stopLoading(true);
    m_countdown->halt();
    m_code.clear();
    m_password.clear();
    m_passwordVisible = false;
    m_codeSent = false;
    m_editing = false;
    Q_EMIT changed();
}

void ManageSectionState::resetSection()
{
    resetShared();
}

void ManageSectionState::setCodeSent(bool sent)
{
    m_codeSent = sent;
    Q_EMIT changed();
}

// m_busy covers both buttons, while confirm picks the one shown as working: startLoading(true)
// sets m_busy and m_confirmLoading and leaves m_sendLoading alone.
void ManageSectionState::startLoading(bool confirm)
{
    m_busy = true;
    (confirm ? m_confirmLoading : m_sendLoading) = true;
    Q_EMIT changed();
}

void ManageSectionState::stopLoading(bool confirm)
{
    m_busy = false;
    (confirm ? m_confirmLoading : m_sendLoading) = false;
    Q_EMIT changed();
}

void ManageSectionState::startCountdown()
{
    m_countdown->start(kCountdown, timing().tick);
}

// The base sendCodeFlow ends at once, so a section without a code step need not override it.
void ManageSectionState::sendCode()
{
    spawnGuarded(sendCodeFlow());
}

void ManageSectionState::confirmChange()
{
    spawnGuarded(confirmFlow());
}

void ManageSectionState::buttonKey(int key, const QString &text, const QString &action)
{
    if (!submitsField(key, text, false))
        return;
    // Every action other than "send" confirms.
    if (action == QLatin1String("send"))
        sendCode();
    else
        confirmChange();
}

// Reports a failed step. The failed signal goes out even when no dialog can be shown, and a null
// error gives an empty message. The raw text "over limit" is swapped for its translation only when
// contactSection is true.
void ManageSectionState::showSectionFailure(
    std::exception_ptr error, const QStringList &titleKeys, bool contactSection)
{
    QString message = error ? TracedException::textOf(error) : QString();
    bool overLimit = false;
    // Both steps of a contact change (the code and the confirmation) may be refused as over the limit.
    if (contactSection && message == QLatin1String("over limit")) {
        message = text(QStringLiteral("code_over_limit"));
        overLimit = true;
    }
    Q_EMIT failed(message);
    if (DialogPresenter *presenter = DialogPresenter::current(); presenter && presenter->canPresent()) {
        DialogPresenter::Message dialog;
        dialog.header = QStringLiteral("error");
        dialog.title = textFirst(titleKeys);
        dialog.titleColor = AppTheme::failureRed();
        dialog.message = message;
        spawnGuarded(presenter->showMessage(dialog));
    }
    // The keys tell which step failed: only a list with "code_send_failed" can stop the
    // count-down. After "over limit" in a contact section it keeps running, so the wait before a
    // resend still applies.
    if (titleKeys.contains(QStringLiteral("code_send_failed")) && !overLimit) {
        m_countdown->stop();
    }
}

void ManageSectionState::showSuccess(const QString &titleKey, const QString &messageKey)
{
    Q_EMIT succeeded();
    DialogPresenter *presenter = DialogPresenter::current();
    if (!presenter || !presenter->canPresent())
        return;
    DialogPresenter::Message dialog;
    dialog.title = textFirst({ titleKey, QStringLiteral("update_success_title") });
    dialog.message
        = textFirst({ messageKey, QStringLiteral("update_success_msg") }, QString(QLatin1String("")));
    spawnGuarded(presenter->showMessage(dialog));
}

// Closes the form before the success dialog is requested. The dialog appears even without a user;
// only the stored name depends on one.
void ManageSectionState::afterContactChange(
    const std::optional<User> &user, const QString &titleKey, const QString &messageKey)
{
    // No credential store on this desktop takes the new entries.
    resetSection();
    showSuccess(titleKey, messageKey);
    if (!user)
        return;
    // A missing name becomes an empty string and is still passed to secureWrite. A phone number is
    // normalized first, so the stored form does not depend on how the server spelled it.
    QString name = user->name.value_or(QString());
    if (isPhoneNumber(name))
        name = normalizePhoneNumber(name);
    spawnGuarded(secureWrite(QStringLiteral("username"), name));
}

QCoro::Task<> ManageSectionState::sendContactCodeFlow(
    QString kind, std::optional<QString> contact, QStringList failureKeys, std::optional<QString> confirm)
{
    UserModel *model = userModel();
    if (busy() || !model)
        co_return;
    const ResumeGuard self(this);
    // The count-down starts with the request, not with the reply; showSectionFailure stops it
    // again if the request fails for a reason other than the limit.
    startCountdown();
    startLoading(false);
    bool done = false;
    std::exception_ptr failure;
    bool failedOut = false;
    // The callbacks write to locals of this coroutine by reference, which holds because its frame
    // stays alive while it awaits the call. The loading callback checks the guard instead, since
    // the section itself may be gone by then.
    QCoro::Task<> sent = sendContactCode(
        *model, contact, kind,
        [&failure, &failedOut](std::exception_ptr e) {
            failure = e;
            failedOut = true;
        },
        [self] {
            if (self)
                self->stopLoading(false);
        },
        password().trimmed(), [&done] { done = true; }, confirm);
    co_await std::move(sent);
    // The section may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // With neither flag set, the call ended without success or error, and nothing is shown.
    if (done) {
        setCodeSent(true);
        requestFocus(QStringLiteral("code"));
    } else if (failedOut) {
        showSectionFailure(failure, failureKeys, true);
    }
}

QCoro::Task<> ManageSectionState::confirmContactFlow(QString kind, std::optional<QString> contact,
    QString successTitleKey, QString successMessageKey, QStringList failureKeys)
{
    UserModel *model = userModel();
    if (busy() || !model)
        co_return;
    const ResumeGuard self(this);
    startLoading(true);
    // The outer optional says that the success callback ran, the inner one whether it brought a
    // user. Success without a user therefore still counts as refreshed and reaches
    // afterContactChange with an empty optional.
    std::optional<std::optional<User>> refreshed;
    std::exception_ptr failure;
    bool failedOut = false;
    QCoro::Task<> confirmed = confirmContactChange(
        *model, code().trimmed(), contact, kind,
        [&failure, &failedOut](std::exception_ptr e) {
            failure = e;
            failedOut = true;
        },
        [self] {
            if (self)
                self->stopLoading(true);
        },
        password().trimmed(), [&refreshed](const std::optional<User> &user) { refreshed = user; });
    co_await std::move(confirmed);
    if (!self)
        co_return;
    if (refreshed)
        afterContactChange(*refreshed, successTitleKey, successMessageKey);
    else if (failedOut)
        showSectionFailure(failure, failureKeys, true);
}
