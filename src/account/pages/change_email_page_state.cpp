/*
 * Holds the form for a new e-mail address and feeds it to the contact flows shared by the
 * sections. The setters store the text and mark the field as checked, and the error getters judge
 * it from then on. The two flows pass on the trimmed address, first to have a code sent and then
 * to confirm the change. resetSection() takes the form back to its untouched state.
 */
#include "account/pages/change_email_page_state.h"

#include "account/account_input.h"
#include "account/contact_change.h"
#include "account/user_model.h"
#include "platform/resume_guard.h"

namespace {
const QString kKind = QStringLiteral("email");
}

QString ChangeEmailPageState::title() const
{
    return textFirst({ QStringLiteral("email_address"), QStringLiteral("email") });
}

QString ChangeEmailPageState::currentValue() const
{
    UserModel *users = userModel();
    // No model, no user and no stored address all end in the same placeholder text.
    const QString email = users && users->user() ? users->user()->email.value_or(QString()) : QString();
    return email.isEmpty() ? text(QStringLiteral("not_applicable")) : email;
}

QString ChangeEmailPageState::description() const
{
    return text(QStringLiteral("email_edit_desc"));
}

void ChangeEmailPageState::setNewEmail(const QString &text)
{
    // An untouched field is empty too, so the flag lets a first report of empty text through; the
    // field then counts as checked and can show its error.
    if (text == m_newEmail && m_newEmailChecked)
        return;
    m_newEmail = text;
    m_newEmailChecked = true;
    Q_EMIT changed();
}

void ChangeEmailPageState::setConfirmEmail(const QString &text)
{
    if (text == m_confirmEmail && m_confirmChecked)
        return;
    m_confirmEmail = text;
    m_confirmChecked = true;
    Q_EMIT changed();
}

QString ChangeEmailPageState::newEmailError() const
{
    return m_newEmailChecked && !isValidEmail(m_newEmail) ? text(QStringLiteral("email_invalid")) : QString();
}

QString ChangeEmailPageState::confirmError() const
{
    return m_confirmChecked && m_confirmEmail != m_newEmail ? text(QStringLiteral("email_mismatch"))
                                                            : QString();
}

void ChangeEmailPageState::resetSection()
{
    m_newEmail.clear();
    m_confirmEmail.clear();
    // Cleared together with the texts, or the emptied address would be judged at once.
    m_newEmailChecked = false;
    m_confirmChecked = false;
    resetShared();
}

QCoro::Task<> ChangeEmailPageState::sendCodeFlow()
{
    const ResumeGuard self(this);
    // The repeated address goes along here; confirmFlow() passes the new address alone.
    QCoro::Task<> flow = sendContactCodeFlow(kKind, m_newEmail.trimmed(),
        { QStringLiteral("edit_email_code_send_failed"), QStringLiteral("edit_code_send_failed"),
            QStringLiteral("email_code_send_failed"), QStringLiteral("code_send_failed") },
        m_confirmEmail.trimmed());
    co_await std::move(flow);
}

QCoro::Task<> ChangeEmailPageState::confirmFlow()
{
    const ResumeGuard self(this);
    QCoro::Task<> flow = confirmContactFlow(kKind, m_newEmail.trimmed(),
        QStringLiteral("email_update_success_title"), QStringLiteral("email_update_success_msg"),
        { QStringLiteral("email_update_failed_title"), QStringLiteral("update_failed_title") });
    co_await std::move(flow);
}
