#include "api/korv_exception.h"

#include "api/api_texts.h"
#include "core/helpers.h"

#include <QJsonValue>

namespace {
QString messageOf(const QJsonObject &errorMap)
{
    const QJsonValue message = errorMap.value(QStringLiteral("message"));
    if (!message.isUndefined() && !message.isNull())
        return jsonText(message);
    QString code = jsonText(errorMap.value(QStringLiteral("code")));
    if (code.isEmpty())
        code = QStringLiteral("N/A");
    return apiTranslateFirst({ QStringLiteral("error_503_with_code") }, { { QStringLiteral("code"), code } });
}
} // namespace

KORVException::KORVException(const QJsonObject &errorMap, std::source_location where)
    : TracedException(messageOf(errorMap), where)
    , m_errorMap(errorMap)
    , m_code(jsonText(errorMap.value(QStringLiteral("code"))))
    , m_type(jsonText(errorMap.value(QStringLiteral("type"))))
{ }

QString KORVException::text() const
{
    return QStringLiteral("KORVException: ") + message();
}
