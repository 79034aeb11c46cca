/*
 * Changes the password in a single step and stores the new one on this device. confirmFlow()
 * passes the typed text to resetPassword(), whose callbacks record a failure or a success in local
 * variables, and these decide what is shown afterwards. On success the message comes first, then
 * the secure write, then the form reset.
 */
#include "account/pages/change_password_page_state.h"

#include "account/contact_change.h"
#include "account/user_model.h"
#include "core/secure_storage.h"
#include "platform/resume_guard.h"

QString ChangePasswordPageState::title() const
{
    return text(QStringLiteral("password"));
}

QString ChangePasswordPageState::currentValue() const
{
    // A fixed run of stars, so the length of the password does not show either.
    return QStringLiteral("***********");
}

QString ChangePasswordPageState::description() const
{
    return text(QStringLiteral("pass_edit_desc"));
}

void ChangePasswordPageState::setNewPassword(const QString &text)
{
    if (text == m_newPassword)
        return;
    m_newPassword = text;
    Q_EMIT changed();
}

void ChangePasswordPageState::resetSection()
{
    m_newPassword.clear();
    resetShared();
}

QCoro::Task<> ChangePasswordPageState::confirmFlow()
{
    UserModel *model = userModel();
    if (busy() || !model)
        co_return;
    const ResumeGuard self(this);
    startLoading(true);
    // A copy, because the field can change during the waits; the text sent and the text stored
    // stay the same.
    const QString typed = m_newPassword;
    // The callbacks hold references to these locals, which live in the coroutine's frame and so
    // outlast the wait for resetPassword().
    bool done = false;
    std::exception_ptr failure;
    bool failedOut = false;
    QCoro::Task<> reset = resetPassword(
        *model,
        [&failure, &failedOut](std::exception_ptr e) {
            failure = e;
            failedOut = true;
        },
        typed,
        [self] {
            if (self)
                self->stopLoading(true);
        },
        [&done] { done = true; });
    co_await std::move(reset);
    if (!self)
        co_return;
    if (failedOut) {
        showSectionFailure(failure,
            { QStringLiteral("password_update_failed_title"), QStringLiteral("update_failed_title") });
        co_return;
    }
    // Neither callback reported a result, so there is nothing to show and the form stays as it is.
    if (!done)
        co_return;
    // The dialog is up at once; the form closes once the sign-in page can
    // find the new password.
    showSuccess(
        QStringLiteral("password_update_success_title"), QStringLiteral("password_update_success_msg"));
    QCoro::Task<bool> write = secureWrite(QStringLiteral("password"), typed);
    co_await std::move(write);
    if (!self)
        co_return;
    if (self)
        self->resetSection();
}
