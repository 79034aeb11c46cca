/*
 * Turns server-relative addresses into absolute ones and loads web content items from the API
 * server. An address is resolved by swapping its prefix for one of four bases, worked out afresh
 * for each call from the API host, the official domain and the language. A throttled load asks the
 * service for leave, sends the request, then marks the key as fetched. The service's in-flight map
 * is shared state and must be cleared however the load ends.
 */
#include "content/web_contents.h"

#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/html_text_content.h"
#include "api/remote_config.h"
#include "api/request_building.h"
#include "core/app_values.h"
#include "core/helpers.h"

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

namespace {

struct WebContentBases
{
    QString link;
    QString internal;
    QString media;
    QString mediaLanguage;
};

// scheme://authority/ of the official web domain, cut by hand so that a
// "{{lang}}" in it survives; a bare name ("example.com") is taken as a host.
// None without a host part.
std::optional<QString> officialRoot(const QString &domain)
{
    // The "//" after the colon is required, so "example.com:8080" is not split into a scheme and a
    // rest; it stays whole and gets "https".
    static const QRegularExpression absolute(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*):(//.*)$)"));
    QString rest = domain.trimmed();
    QString scheme = QStringLiteral("https");
    if (const QRegularExpressionMatch m = absolute.match(rest); m.hasMatch()) {
        scheme = m.captured(1);
        rest = m.captured(2);
    }
    if (rest.startsWith(QLatin1String("//")))
        rest.remove(0, 2);
    static const QRegularExpression authorityEnd(QStringLiteral(R"([/?#\s])"));
    const qsizetype end = rest.indexOf(authorityEnd);
    const QString authority = end < 0 ? rest : rest.left(end);
    if (authority.isEmpty())
        return std::nullopt;
    return scheme + QStringLiteral("://") + authority + QLatin1Char('/');
}

WebContentBases basesFor(bool preferOfficialSite)
{
    std::optional<QString> webHost;
    if (apiFlavour() == QLatin1String("korv"))
        webHost = bestHttpHost();
    else
        webHost = currentApiHost();
    std::optional<QString> root;
    // The root stays unset when the caller declines the official site and a host is known. That
    // makes the link and internal bases below fall back to the media ones.
    if (preferOfficialSite || !webHost)
        root = officialRoot(RemoteConfig::officialWebDomain());
    QString lang = AppValues::currentLanguage();
    lang.replace(QLatin1Char('_'), QLatin1Char('-'));

    WebContentBases bases;
    // Pictures come from the host's proxy even when the official site is preferred; the root
    // serves them only when there is no host.
    bases.media = (webHost || !root)
        ? joinUrl(webHost.value_or(QString()), QStringLiteral("/proxy/web-content/"))
        : *root;
    bases.mediaLanguage = bases.media + lang + QLatin1Char('/');
    bases.link = root ? *root : bases.media;
    if (root) {
        bases.internal = *root;
        bases.internal.replace(QStringLiteral("{{lang}}"), lang);
    } else {
        bases.internal = bases.mediaLanguage;
    }
    return bases;
}

void replaceLeading(QString &text, QLatin1StringView prefix, const QString &base)
{
    if (text.startsWith(prefix))
        text.replace(0, prefix.size(), base);
}

bool isNotFound(const QJsonObject &error)
{
    const QJsonValue code = error.value(QStringLiteral("code"));
    return jsonText(code).trimmed() == QLatin1String("404");
}

// The items of a success reply; empty for anything malformed.
QList<QJsonObject> itemsOf(const QJsonValue &data)
{
    QJsonArray list;
    static const QRegularExpression listText(QStringLiteral(R"(^\[.*\]$)"));
    if (apiFlavour() != QLatin1String("korv") && data.isString()
        && listText.match(data.toString()).hasMatch()) {
        const std::optional<QJsonValue> decoded = tryParseJson(data.toString());
        if (!decoded || !decoded->isArray())
            return {};
        list = decoded->toArray();
    } else {
        // A value that is not an object converts to an empty one, so it ends at the array test
        // below.
        const QJsonValue content = data.toObject().value(QStringLiteral("content"));
        if (!content.isArray())
            return {};
        list = content.toArray();
    }
    QList<QJsonObject> items;
    items.reserve(list.size());
    for (const QJsonValue &entry : list) {
        // One entry of another kind rejects the whole reply: [{}, 5] gives an empty list, not one
        // item.
        if (!entry.isObject())
            return {};
        items.append(entry.toObject());
    }
    return items;
}

} // namespace

QString resolveWebContentUrl(const QString &value, WebContentUrlOptions options)
{
    QString text = options.asHtml ? value : htmlTextContent(value);
    const WebContentBases bases = basesFor(options.preferOfficialSite);
    if (options.asHtml) {
        // The match takes in the leading slash because the base brings its own: href="/faq"
        // becomes the link base followed by "faq". Single-quoted or upper-case attributes do not
        // match.
        text.replace(QLatin1String("href=\"/"), QStringLiteral("href=\"") + bases.link);
        text.replace(QLatin1String("href=\"internal:"), QStringLiteral("href=\"") + bases.internal);
        text.replace(QLatin1String("src=\"/"), QStringLiteral("src=\"") + bases.media);
        text.replace(QLatin1String("src=\"internal:"), QStringLiteral("src=\"") + bases.mediaLanguage);
        return text;
    }
    // A plain value always uses the link base. With preferOfficialSite false and a host known,
    // that base is the proxy, which is how a picture address given as plain text gets there.
    replaceLeading(text, QLatin1String("/"), bases.link);
    replaceLeading(text, QLatin1String("internal:"), bases.internal);
    return text;
}

std::optional<QString> resolveWebContentUrl(const QJsonValue &value, WebContentUrlOptions options)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        return jsonText(value);
    return resolveWebContentUrl(value.toString(), options);
}

QCoro::Task<QList<QJsonObject>> requestWebContents(ApiService &api, WebContentsRequest request)
{
    QString language = request.language;
    if (request.normaliseLanguage)
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
    ApiRequestOptions options;
    options.params = QJsonObject { { QStringLiteral("content_type"), request.contentType },
        { QStringLiteral("content_language"), language } };
    options.protocol = QStringLiteral("post");
    options.timeout = request.timeout;
    // The service may be destroyed while the reply is awaited, and the second request below needs
    // it alive.
    QPointer<ApiService> service(&api);
    const QJsonObject reply = co_await api.request(kWebContentsPath, options);
    // The presence of the key decides, whatever its value.
    if (!reply.contains(QStringLiteral("error")))
        co_return itemsOf(reply.value(QStringLiteral("data")));
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    // "zh_hans" is first sent as "zh-hans". Without an underscore both requests would be the same,
    // so none is repeated. Clearing normaliseLanguage makes this condition false in the nested
    // call, which limits the recursion to one extra request.
    if (service && isNotFound(error) && request.normaliseLanguage
        && request.language.contains(QLatin1Char('_'))) {
        WebContentsRequest again = request;
        again.normaliseLanguage = false;
        co_return co_await requestWebContents(api, again);
    }
    throw ApiException(error);
}

QCoro::Task<std::optional<QList<QJsonObject>>> loadThrottledWebContents(QString key,
    std::chrono::milliseconds interval, std::optional<std::chrono::milliseconds> timeout, QString language)
{
    ApiService &api = ApiService::instance();
    ShouldFetchOptions throttle;
    throttle.interval = interval;
    throttle.respectServerTime = true;
    throttle.refuseWithoutServerTime = false;
    throttle.lang = language;
    // A refusal leaves before the in-flight entry is touched, so a load already running keeps its
    // mark.
    if (!api.shouldFetch(key, throttle))
        co_return std::nullopt;

    QPointer<ApiService> guard(&api);
    // Set before the first suspension, so code that runs during the wait can see that the key is
    // busy.
    api.inFlight()[key] = true;
    std::optional<QList<QJsonObject>> loaded;
    try {
        WebContentsRequest request;
        request.language = language;
        request.contentType = key;
        request.timeout = timeout;
        QCoro::Task<QList<QJsonObject>> items = requestWebContents(api, request);
        loaded = co_await std::move(items);
        // Reached only when the request did not throw, so a failed load is not marked as fetched.
        // A malformed success reply is marked, and returns an empty list rather than none.
        if (guard) {
            MarkFetchedOptions mark;
            mark.lang = language;
            api.markFetched(key, mark);
        }
    } catch (...) {
        // Also drops items already received if marking them threw.
        loaded.reset();
    }
    // Every exception has been caught above, so success and failure both pass here; otherwise the
    // key would stay in flight.
    if (guard)
        api.inFlight()[key] = false;
    co_return loaded;
}

bool matchesInstallChannel(const QString &entry)
{
    const QString channel = AppValues::installChannel();
    return entry == channel || wildcardMatch(entry, channel);
}
