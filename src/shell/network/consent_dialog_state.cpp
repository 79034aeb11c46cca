/*
 * Fills the consent dialog's texts once, at construction, so a language change does not reach a
 * dialog that is already open.
 */
#include "shell/network/consent_dialog_state.h"

#include "core/helpers.h"
#include "core/locale_model.h"

ConsentDialogState::ConsentDialogState(QObject *parent)
    : AppDialogState(parent)
{
    const LocaleModel &locale = LocaleModel::instance();
    setTitle(locale.translate(QStringLiteral("privacy_policy_title")));
    setConfirmLabel(locale.translate(QStringLiteral("privacy_policy_agree")));
    setCancelLabel(locale.translate(QStringLiteral("privacy_policy_decline")));
    setShowCancel(true);
    m_body = locale.translate(QStringLiteral("privacy_policy_contents"));
    // Decided from the translated text, so one language may use HTML and another plain text.
    m_html = looksLikeHtml(m_body);
}
