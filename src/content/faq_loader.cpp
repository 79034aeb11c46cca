/*
 * Loads the FAQ of the locale model's language and stores it there grouped by category. loadFaq
 * checks the running-load flag and the throttle, requests the items, drops those meant for other
 * apps with faqItemForThisApp, and passes the rest through prepareFaqItem before grouping them.
 * faqOf reads the stored result. The model and the API service can both go away during the
 * request, so each is tested before it is used again.
 */
#include "content/faq_loader.h"

#include "api/api_service.h"
#include "api/html_text_content.h"
#include "content/web_contents.h"
#include "core/app_values.h"
#include "core/locale_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

// Null, missing, array and object values give an empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

QString plainText(const QJsonValue &value)
{
    return htmlTextContent(textOf(value));
}

} // namespace

bool faqItemForThisApp(const QJsonObject &item)
{
    QStringList apps = textOf(item.value(QStringLiteral("field_apps"))).toLower().split(QLatin1Char('|'));
    // Dropping empty parts makes a blank field, or one of bare separators, mean every app.
    // Otherwise one name must match this app's id, ignoring case.
    apps.removeAll(QString());
    return apps.isEmpty() || apps.contains(AppValues::appId().toLower());
}

QVariantMap prepareFaqItem(const QJsonObject &item)
{
    // Starts from a full copy, so fields not handled below reach the caller as sent.
    QVariantMap out = item.toVariantMap();
    out.insert(QStringLiteral("field_category"), plainText(item.value(QStringLiteral("field_category"))));
    out.insert(QStringLiteral("title"), plainText(item.value(QStringLiteral("title"))));
    WebContentUrlOptions html;
    html.asHtml = true;
    for (const QString &key : { QStringLiteral("body"), QStringLiteral("field_app_content") }) {
        const std::optional<QString> resolved = resolveWebContentUrl(item.value(key), html);
        // When nothing resolves, the copied original stays in place.
        if (resolved)
            out.insert(key, *resolved);
    }
    const QJsonValue links = item.value(QStringLiteral("field_links"));
    if (links.isString()) {
        // The server sends the inside of a list.
        QJsonParseError error;
        // Brackets make the text a JSON array: two objects joined by a comma become a list of two,
        // and an empty string becomes an empty list.
        const QJsonDocument document = QJsonDocument::fromJson(
            (QLatin1Char('[') + links.toString() + QLatin1Char(']')).toUtf8(), &error);
        // On a parse error the text as sent stays in the map.
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            QVariantList decoded;
            for (const QJsonValue &entry : document.array()) {
                if (!entry.isObject()) {
                    decoded << entry.toVariant();
                    continue;
                }
                QJsonObject link = entry.toObject();
                QVariantMap shown = link.toVariantMap();
                const std::optional<QString> uri = resolveWebContentUrl(link.value(QStringLiteral("uri")));
                // A link without a usable address loses the key, so a reader can test for its
                // presence; the title below follows the same rule.
                if (uri && !uri->isEmpty())
                    shown.insert(QStringLiteral("uri"), *uri);
                else
                    shown.remove(QStringLiteral("uri"));
                const QString title = plainText(link.value(QStringLiteral("title")));
                if (!title.isEmpty())
                    shown.insert(QStringLiteral("title"), title);
                else
                    shown.remove(QStringLiteral("title"));
                decoded << shown;
            }
            out.insert(QStringLiteral("field_links"), decoded);
        }
    }
    return out;
}

// An empty language means the model's current one; a language not yet loaded gives an empty list.
QVariantList faqOf(const LocaleModel &locale, const QString &language)
{
    return locale.faq.value(language.isEmpty() ? locale.language() : language);
}

QCoro::Task<> loadFaq(LocaleModel &locale, bool force)
{
    // The reference can't be trusted to outlive the wait, so after it the model is reached through
    // this pointer.
    QPointer<LocaleModel> model(&locale);
    ApiService &api = ApiService::instance();
    const QString language = locale.language();
    // Comes before the force test, so even a forced call returns while another load runs, whatever
    // its language.
    if (api.inFlight().value(kFaqKey, false))
        co_return;
    if (!force) {
        ShouldFetchOptions when;
        when.lang = language;
        if (!api.shouldFetch(kFaqKey, when))
            co_return;
    }
    // The service belongs to the app's graph, which may go while the request waits.
    QPointer<ApiService> service(&api);
    // Set before the wait to keep a second call out. Each later exit with the service still alive
    // must reset it, or the FAQ could not load again.
    api.inFlight()[kFaqKey] = true;
    try {
        WebContentsRequest request;
        request.language = language;
        request.contentType = QStringLiteral("faq");
        QCoro::Task<QList<QJsonObject>> load = requestWebContents(api, request);
        const QList<QJsonObject> items = co_await std::move(load);
        // With the service gone, the api reference dangles and there is no flag left to reset.
        if (!service)
            co_return;
        MarkFetchedOptions mark;
        mark.lang = language;
        // Marked for the language asked for, which may no longer be the current one. A failed
        // request never gets here.
        api.markFetched(kFaqKey, mark);
        QVariantList categories;
        // Maps a category to its index in the list, which keeps the order first met. Items of
        // categories A, B, A give two entries, A with two items and then B with one.
        QHash<QString, int> placeOf;
        for (const QJsonObject &item : items) {
            if (!faqItemForThisApp(item))
                continue;
            const QVariantMap prepared = prepareFaqItem(item);
            const QString category = prepared.value(QStringLiteral("field_category")).toString();
            if (!placeOf.contains(category)) {
                placeOf.insert(category, int(categories.size()));
                categories << QVariantMap { { QStringLiteral("category"), category },
                    { QStringLiteral("items"), QVariantList() } };
            }
            // toMap and toList return copies, so the extended list has to be written back into the
            // entry and the entry into the list.
            QVariantMap entry = categories[placeOf.value(category)].toMap();
            QVariantList list = entry.value(QStringLiteral("items")).toList();
            list << prepared;
            entry.insert(QStringLiteral("items"), list);
            categories[placeOf.value(category)] = entry;
        }
        // Reset before the model is tested, so a model that has gone does not leave the flag set.
        api.inFlight()[kFaqKey] = false;
        if (!model)
            co_return;
        model->faq.insert(language, categories);
        Q_EMIT model->changed();
    } catch (...) {
        // The flag belongs to the service, so this test must come before touching it; the model is
        // tested separately before it gets the error.
        if (!service)
            co_return;
        api.inFlight()[kFaqKey] = false;
        if (model)
            model->handleError(std::current_exception());
    }
}
