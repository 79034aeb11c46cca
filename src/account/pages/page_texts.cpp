/*
 * Picks the texts of the code pages and shows their error dialogs. Each text comes from a list of
 * translation keys tried in order, with the general key last, so a page type or contact method can
 * have its own wording without every combination being translated. The failure helpers build on
 * each other, from title to dialog.
 */
#include "account/pages/page_texts.h"

#include "account/verification_code.h"
#include "core/dialog_presenter.h"
#include "platform/guarded_zone.h"
#include "shell/theme/app_theme.h"

QVariantMap codeSentExtras(const QJsonObject &reply, const QString &method)
{
    const QString contactType = replyContactType(reply, method);
    // For "phone" the keys are code_send_phone_label, phone_number, phone; for "email" just
    // code_send_email_label and email.
    QStringList typeKeys { QStringLiteral("code_send_%1_label").arg(contactType) };
    if (contactType == QLatin1String("phone"))
        typeKeys << QStringLiteral("phone_number");
    typeKeys << contactType;
    return { { QStringLiteral("contact"), reply.value(QStringLiteral("contact")).toString() },
        { QStringLiteral("contact_type"), translatedFirst(typeKeys, QString()) } };
}

// For type "register" and method "email" the order is register_email_code_send_failed,
// register_code_send_failed, email_code_send_failed, code_send_failed.
QString codeSendFailedTitle(const QString &type, const QString &method)
{
    return translatedFirst({ QStringLiteral("%1_%2_code_send_failed").arg(type, method),
        QStringLiteral("%1_code_send_failed").arg(type), QStringLiteral("%1_code_send_failed").arg(method),
        QStringLiteral("code_send_failed") });
}

void showFailureDialog(const QString &title, const QString &message)
{
    DialogPresenter *presenter = DialogPresenter::current();
    if (!presenter || !presenter->canPresent())
        return;
    DialogPresenter::Message dialog;
    dialog.header = QStringLiteral("error");
    dialog.title = title;
    dialog.titleColor = AppTheme::failureRed();
    dialog.message = message;
    spawnGuarded(presenter->showMessage(dialog));
}

void showCodeSendFailure(const QString &type, const QString &method, const QString &message)
{
    showFailureDialog(codeSendFailedTitle(type, method), message);
}

QString emailFieldHint(const QString &type)
{
    // With "pass_set" the third and fourth keys become placeholder_email_or_phone_pass_set and
    // placeholder_email_or_phone. For other types x is empty and they merely repeat neighbouring
    // keys.
    const QString x = type == QLatin1String("pass_set") ? QStringLiteral("_or_phone") : QString();
    return translatedFirst(
        { QStringLiteral("placeholder_user_account_") + type, QStringLiteral("placeholder_email_") + type,
            QStringLiteral("placeholder_email%1_%2").arg(x, type), QStringLiteral("placeholder_email") + x,
            QStringLiteral("placeholder_email") },
        QString(QLatin1String("")));
}
