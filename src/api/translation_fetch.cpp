/*
 * Brings one language's remote texts from the API into the locale model. The inner coroutine
 * flattens the reply into a key-to-text hash; the outer one adds the throttle check, the in-flight
 * flag and the error hand-off. Model and service are held through QPointers, since either may be
 * destroyed while the fetch is awaited.
 */
#include "api/translation_fetch.h"

#include "api/api_exception.h"
#include "api/api_service.h"
#include "core/locale_model.h"

#include <QJsonObject>
#include <QPointer>

QCoro::Task<QHash<QString, QString>> fetchTranslations(
    ApiService &api, QString lang, std::optional<std::chrono::milliseconds> timeout)
{
    ApiRequestOptions options;
    options.lang = lang;
    options.timeout = timeout;
    // Arguments named first: temporaries inside a co_await expression are unsafe with this compiler.
    QString path
        = pickApiPath(QStringLiteral("/api/all/translation"), QStringLiteral("/api/v3/translations"));
    const QJsonObject reply = co_await api.request(std::move(path), std::move(options));
    const QJsonObject data = replyDataOf(reply);
    QHash<QString, QString> out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        // Numbers and booleans become text, so 5 gives "5" and true gives "true". Nulls, arrays
        // and objects are left out, so such a key gets no remote text.
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
        else if (it.value().isDouble() || it.value().isBool())
            out.insert(it.key(), it.value().toVariant().toString());
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> loadRemoteTranslations(
    LocaleModel &model, ApiService &api, QString lang, std::optional<std::chrono::milliseconds> timeout)
{
    const QString key = QStringLiteral("translation");
    QPointer<LocaleModel> guard(&model);
    QPointer<ApiService> service(&api);
    if (lang.isEmpty())
        lang = model.language();
    ShouldFetchOptions check;
    check.lang = lang;
    if (!api.shouldFetch(key, check))
        co_return std::nullopt;
    api.inFlight().insert(key, true);
    std::exception_ptr failure;
    QCoro::Task<QHash<QString, QString>> fetch = fetchTranslations(api, lang, timeout);
    try {
        const QHash<QString, QString> entries = co_await std::move(fetch);
        if (service) {
            MarkFetchedOptions mark;
            mark.lang = lang;
            // Reached only when the fetch did not throw, so a failed load is not recorded as
            // fetched.
            service->markFetched(key, mark);
        }
        if (guard) {
            LocaleModel::Translations merged;
            for (auto it = entries.begin(); it != entries.end(); ++it)
                merged.insert(it.key(), it.value());
            guard->mergeRemoteTranslations(lang, merged);
        }
    } catch (...) {
        // Kept for later so that the in-flight flag is lowered on success and failure alike,
        // before the error handler runs.
        failure = std::current_exception();
    }
    if (service)
        service->inFlight().insert(key, false);
    if (!failure)
        co_return std::nullopt;
    if (guard)
        guard->handleError(failure);
    co_return TracedException::textOf(failure);
}
