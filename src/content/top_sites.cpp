/*
 * Loads a directory of web sites for one language, filters and groups it, and keeps the result per
 * language in a process-wide object. loadTopSites() asks the API service whether a fetch is due,
 * requests the items, passes them through group(), stores the categories and emits changed(). Then
 * it may warm the first logos of each category. A failed load leaves the categories stored earlier
 * for that language in place.
 */
#include "content/top_sites.h"

#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/html_text_content.h"
#include "content/image_prefetch.h"
#include "content/web_contents.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/resume_guard.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"

#include <QPointer>

namespace {

const QString kKey = QStringLiteral("top_sites");
const QString kFeatured = QStringLiteral("featured");

// Splits at bars, trims the parts and drops empty ones: " a | |b" gives "a" and "b".
QStringList parts(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

// Accepts a JSON boolean or the texts "true", "1" and "on" in any case; other values count as not
// promoted.
bool promoted(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    const QString text = textOfJson(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

bool shownForApp(const QJsonObject &item, const QString &appId)
{
    const QStringList apps = parts(textOfJson(item.value(QStringLiteral("field_apps"))).toLower());
    // An item that names no app is shown in all of them.
    return apps.isEmpty() || apps.contains(appId.toLower());
}

bool excludedForChannel(const QJsonObject &item, const QString &channel)
{
    const QStringList patterns
        = textOfJson(item.value(QStringLiteral("field_exclude_channels"))).toLower().split(QLatin1Char('|'));
    for (const QString &pattern : patterns) {
        // Splitting an empty field yields one empty string, which must not count as a pattern.
        if (pattern.isEmpty())
            continue;
        if (pattern == channel || wildcardMatch(pattern, channel))
            return true;
    }
    return false;
}

// Works on a copy, so fields not named here pass through unchanged. group() reads the category and
// promotion from the raw item, not from this result.
QJsonObject rewritten(const QJsonObject &item)
{
    QJsonObject site = item;
    WebContentUrlOptions picture;
    picture.preferOfficialSite = false;
    site.insert(QStringLiteral("field_logo"),
        resolveWebContentUrl(textOfJson(item.value(QStringLiteral("field_logo"))), picture));
    const QJsonValue links = item.value(QStringLiteral("field_links"));
    // Only the first of several links is kept, as one address; a value that is not text becomes
    // null.
    if (links.isString())
        site.insert(QStringLiteral("field_links"),
            resolveWebContentUrl(links.toString().split(QLatin1Char('|')).first()));
    else
        site.insert(QStringLiteral("field_links"), QJsonValue::Null);
    site.insert(QStringLiteral("title"), htmlTextContent(textOfJson(item.value(QStringLiteral("title")))));
    WebContentUrlOptions html;
    html.asHtml = true;
    site.insert(
        QStringLiteral("body"), resolveWebContentUrl(textOfJson(item.value(QStringLiteral("body"))), html));
    return site;
}

// Finds the category or appends it. The pointer refers into the list, so it must be used before
// the next call, whose append may move the elements.
TopSiteCategory *categoryNamed(TopSiteCategories &categories, const QString &id)
{
    for (TopSiteCategory &category : categories)
        if (category.id == id)
            return &category;
    categories.append(TopSiteCategory { id, {} });
    return &categories.last();
}

// Title and links together identify a site. Both sides of a comparison must already be rewritten,
// or equal sites would differ.
QString identity(const QJsonObject &site)
{
    return textOfJson(site.value(QStringLiteral("title")))
        + textOfJson(site.value(QStringLiteral("field_links")));
}

} // namespace

TopSites &TopSites::instance()
{
    // Allocated once and never deleted, so no destructor runs at process exit while a load may
    // still refer to it.
    static TopSites *sites = new TopSites;
    return *sites;
}

TopSiteCategories TopSites::current(const LocaleModel &model) const
{
    return m_byLanguage.value(model.language());
}

TopSiteCategories TopSites::group(
    const QList<QJsonObject> &items, const QString &appId, const QString &channel)
{
    TopSiteCategories categories;
    for (const QJsonObject &item : items) {
        if (!shownForApp(item, appId) || excludedForChannel(item, channel))
            continue;
        const QJsonObject site = rewritten(item);
        QStringList ids;
        // "featured" goes in ahead of the item's own categories. A promoted item with the
        // categories "featured|News" gets the ids featured, featured, News; the check below drops
        // the second entry, so the site stands once in featured and once in News.
        if (promoted(item.value(QStringLiteral("promote"))))
            ids << kFeatured;
        ids << parts(htmlTextContent(textOfJson(item.value(QStringLiteral("field_category")))));
        for (const QString &id : ids) {
            TopSiteCategory *category = categoryNamed(categories, id);
            if (id == kFeatured) {
                const QString key = identity(site);
                const bool listed = std::any_of(category->sites.cbegin(), category->sites.cend(),
                    [&key](const QJsonObject &other) { return identity(other) == key; });
                if (listed)
                    continue;
            }
            category->sites << site;
        }
    }
    return categories;
}

int TopSites::precacheCount(const QString &text)
{
    bool ok = false;
    // " 8 " gives 8, while "-2", "abc" and an empty text give 0.
    const int count = text.trimmed().toInt(&ok);
    return ok && count > 0 ? count : 0;
}

QCoro::Task<> TopSites::loadTopSites(LocaleModel &model, bool force)
{
    const ResumeGuard self(this);
    ApiService &api = ApiService::instance();
    // The language is fixed before the wait, so the result is stored under the language that was
    // requested even if the model switches meanwhile.
    const QString language = model.language();
    ShouldFetchOptions fetch;
    fetch.respectServerTime = !force;
    fetch.lang = language;
    if (!api.shouldFetch(kKey, fetch))
        co_return;
    QPointer<LocaleModel> guard(&model);
    // The service belongs to the app's graph, which may go while the request
    // waits; this directory outlives it.
    QPointer<ApiService> service(&api);
    // Set before the wait to mark the load as running; the success path and the error path each
    // remove it again.
    api.inFlight().insert(kKey, true);
    try {
        WebContentsRequest request;
        request.language = language;
        request.contentType = QStringLiteral("top-sites");
        QCoro::Task<QList<QJsonObject>> fetchItems = requestWebContents(api, request);
        const QList<QJsonObject> items = co_await std::move(fetchItems);
        // Either object may have gone during the wait, so both are checked before a member or the
        // api reference is touched.
        if (!self || !service)
            co_return;
        MarkFetchedOptions mark;
        mark.lang = language;
        api.markFetched(kKey, mark);
        m_byLanguage.insert(language, group(items, AppValues::appId(), AppValues::installChannel()));
        api.inFlight().remove(kKey);
        Q_EMIT changed();
    } catch (...) {
        // The exception can arrive after the wait as well, so the same check comes first here.
        if (!self || !service)
            co_return;
        api.inFlight().remove(kKey);
        if (guard)
            guard->handleError(std::current_exception());
        co_return;
    }
    const int count = precacheCount(configValue(QStringLiteral("top_sites_precache_images")));
    if (count <= 0 || !rootNavigatorKey().currentNavigator())
        co_return;
    ImagePrefetch &prefetch = ServiceRegistry::instance().get<ImagePrefetch>();
    for (const TopSiteCategory &category : m_byLanguage.value(language)) {
        // The limit applies per category: with a count of 3, categories of 5 and 2 sites request
        // up to 3 + 2 logos.
        for (qsizetype i = 0; i < std::min<qsizetype>(count, category.sites.size()); ++i) {
            const QString logo = textOfJson(category.sites.at(i).value(QStringLiteral("field_logo")));
            if (!logo.isEmpty())
                prefetch.prefetch(logo, ImagePrefetch::Kind::Logo);
        }
    }
}

void TopSites::resetForTests()
{
    m_byLanguage.clear();
}
