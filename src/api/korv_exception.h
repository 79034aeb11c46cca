#pragma once

#include "platform/traced_exception.h"

#include <QJsonObject>
#include <QString>

// The failure of one TCP exchange, made from its error map {"message", "code", "type"}.
// message() is the map's "message", else the "error_503_with_code" text.
class KORVException : public TracedException
{
public:
    explicit KORVException(
        const QJsonObject &errorMap, std::source_location where = std::source_location::current());

    const QJsonObject &errorMap() const { return m_errorMap; }
    // The map's "code" ("6001" ... "6008"), empty when it has none.
    const QString &code() const { return m_code; }
    const QString &type() const { return m_type; }
    // "KORVException: " + message
    QString text() const;

private:
    QJsonObject m_errorMap;
    QString m_code;
    QString m_type;
};
