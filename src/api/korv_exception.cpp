/*
 * Turns the error map into the exception's message once, at construction, and keeps the map with
 * its code and type as text for handlers to read.
 */
#include "api/korv_exception.h"

#include "core/helpers.h"
#include "core/locale_model.h"

#include <QJsonValue>

namespace {
QString messageOf(const QJsonObject &errorMap)
{
    const QJsonValue message = errorMap.value(QStringLiteral("message"));
    // Only a missing or null message falls through to the code; an empty string still counts as a
    // message.
    if (!message.isUndefined() && !message.isNull())
        return jsonText(message);
    QString code = jsonText(errorMap.value(QStringLiteral("code")));
    // Keeps the placeholder filled when the map has no code.
    if (code.isEmpty())
        code = QStringLiteral("N/A");
    return translatedFirst(
        { QStringLiteral("error_503_with_code") }, std::nullopt, { { QStringLiteral("code"), code } });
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
