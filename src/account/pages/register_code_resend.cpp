/*
 * Sends a register code again and reports the result. The count-down and the captcha loading state
 * start before the request; a reply leads to a success dialog, a failure to the failed signal and
 * an error dialog. The owner calls captchaShown to end the loading state early, while the request
 * is still running.
 */
#include "account/pages/register_code_resend.h"

#include "account/pages/code_countdown.h"
#include "account/pages/page_texts.h"
#include "account/user_model.h"
#include "account/verification_code.h"
#include "core/dialog_presenter.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/traced_exception.h"

RegisterCodeResend::RegisterCodeResend(QObject *parent)
    : QObject(parent)
    , m_countdown(new CodeCountdown(this))
{
    connect(m_countdown, &CodeCountdown::changed, this, &RegisterCodeResend::changed);
}

void RegisterCodeResend::captchaShown()
{
    m_captchaLoading = false;
    Q_EMIT changed();
}

void RegisterCodeResend::startCountdown(const QString &method, std::chrono::milliseconds tick)
{
    // The "username" method has its own count-down length; all other methods share kCountdown.
    m_countdown->start(method == QLatin1String("username") ? kUsernameCountdown : kCountdown, tick);
}

QCoro::Task<> RegisterCodeResend::send(UserModel &model, Request request, std::chrono::milliseconds tick)
{
    const ResumeGuard self(this);
    // These references stay valid across the wait because request is taken by value and lives in
    // the coroutine frame. The model is only referenced, so the caller must keep it alive until
    // the send ends.
    const QString &t = request.type;
    const QString &kind = request.method;
    startCountdown(kind, tick);
    m_captchaLoading = true;
    Q_EMIT changed();
    QCoro::Task<CodeSendOutcome> sent = sendCodeOfPage(model, request.contact, t, kind, true);
    const CodeSendOutcome outcome = co_await std::move(sent);
    // The object may be gone after the wait, so members are used only past this check.
    if (!self)
        co_return;
    DialogPresenter *presenter = DialogPresenter::current();
    if (outcome.reply) {
        m_captchaLoading = false;
        Q_EMIT changed();
        const QVariantMap extras = codeSentExtras(*outcome.reply, kind);
        // For method "email" and type "register" the first key is
        // email_register_code_send_success_msg: method before type, the reverse of
        // codeSendFailedTitle. If no key is translated the message is empty and no dialog appears.
        const QString message = translatedFirst({ QStringLiteral("%1_%2_code_send_success_msg").arg(kind, t),
                                                    QStringLiteral("%1_code_send_success_msg").arg(t),
                                                    QStringLiteral("%1_code_send_success_msg").arg(kind),
                                                    QStringLiteral("code_send_success_msg") },
            QString(), extras);
        if (!message.isEmpty() && presenter && presenter->canPresent()) {
            DialogPresenter::Message dialog;
            dialog.title = translatedFirst(
                { QStringLiteral("%1_%2_code_send_success").arg(kind, t),
                    QStringLiteral("%1_code_send_success").arg(t),
                    QStringLiteral("%1_code_send_success").arg(kind), QStringLiteral("code_send_success") },
                QString(QLatin1String("")));
            dialog.message = message;
            spawnGuarded(presenter->showMessage(dialog));
        }
        co_return;
    }
    // An outcome with neither reply nor failure shows nothing and leaves the count-down running.
    if (!outcome.failed)
        co_return;
    m_captchaLoading = false;
    Q_EMIT changed();
    QString message = outcome.failure ? TracedException::textOf(outcome.failure) : QString();
    const bool overLimit = message == QLatin1String("over limit");
    if (overLimit)
        message = translated(QStringLiteral("code_over_limit"));
    Q_EMIT failed(message);
    showCodeSendFailure(t, kind, message);
    // Over the limit the count-down runs on, so the wait still holds; after other failures it
    // stops.
    if (!overLimit)
        m_countdown->stop();
}
