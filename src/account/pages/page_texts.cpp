#include "account/pages/page_texts.h"

#include "account/verification_code.h"

QVariantMap codeSentExtras(const QJsonObject &reply, const QString &method)
{
    const QString contactType = replyContactType(reply, method);
    QStringList typeKeys { QStringLiteral("code_send_%1_label").arg(contactType) };
    if (contactType == QLatin1String("phone"))
        typeKeys << QStringLiteral("phone_number");
    typeKeys << contactType;
    return { { QStringLiteral("contact"), reply.value(QStringLiteral("contact")).toString() },
        { QStringLiteral("contact_type"), translatedFirst(typeKeys, QString()) } };
}

QString codeSendFailedTitle(const QString &type, const QString &method)
{
    return translatedFirst({ QStringLiteral("%1_%2_code_send_failed").arg(type, method),
        QStringLiteral("%1_code_send_failed").arg(type), QStringLiteral("%1_code_send_failed").arg(method),
        QStringLiteral("code_send_failed") });
}
