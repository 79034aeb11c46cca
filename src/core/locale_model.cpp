#include "locale_model.h"

#include "app_values.h"
#include "helpers.h"

#include <QJsonObject>

QString localizedValue(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        const QJsonValue own = map.value(AppValues::currentLanguage());
        if (!own.isUndefined() && !own.isNull())
            return jsonText(own);
        const QJsonValue cn = map.value(QStringLiteral("cn"));
        if (!cn.isUndefined() && !cn.isNull())
            return jsonText(cn);
        return {};
    }
    return jsonText(value);
}
