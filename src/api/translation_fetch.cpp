#include "translation_fetch.h"

#include "api_exception.h"
#include "api_service.h"

#include <QJsonObject>

QCoro::Task<QHash<QString, QString>> fetchTranslations(
    ApiService &api, QString lang, std::optional<std::chrono::milliseconds> timeout)
{
    ApiRequestOptions options;
    options.lang = lang;
    options.timeout = timeout;
    const QJsonObject reply = co_await api.request(
        pickApiPath(QStringLiteral("/api/all/translation"), QStringLiteral("/api/v3/translations")), options);
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    QHash<QString, QString> out;
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
        else if (it.value().isDouble() || it.value().isBool())
            out.insert(it.key(), it.value().toVariant().toString());
    }
    co_return out;
}
