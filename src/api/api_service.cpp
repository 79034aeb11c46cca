/*
 * Turns one API call into one reply map. request() picks the TCP protocol, GET or POST; the chosen
 * method builds the URL, adds common parameters and signature as asked, and hands the exchange to
 * its transport. A Format failure while building becomes a reply map, while other ApiFailure kinds
 * leave the coroutine. handleResponse() refuses replies from hosts no longer in use, feeds the
 * fetch throttle and shapes the result as "data" or "error". ping() and okDataOf() work on top of
 * that map and turn its errors back into exceptions.
 */
#include "api/api_service.h"

#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/http_exchange.h"
#include "api/http_transport.h"
#include "api/message_error.h"
#include "api/request_building.h"
#include "api/request_signer.h"
#include "api/tcp_transport.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/remote_log_service.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QJsonDocument>
#include <QNetworkProxy>

using namespace std::chrono_literals;

namespace {
const QString kData = QStringLiteral("data");
const QString kError = QStringLiteral("error");
} // namespace

ApiService::ApiService(QObject *parent)
    : QObject(parent)
{ }

ApiService::~ApiService()
{
    // Set before the signal, so that whatever runs in answer to it already finds the flag on.
    m_ending = true;
    Q_EMIT ending();
}

ApiService &ApiService::instance()
{
    if (ApiService *registered = ServiceRegistry::instance().find<ApiService>())
        return *registered;
    // Held by pointer and never deleted, so its destructor does not run at process exit and it
    // emits no ending(). A service registered later takes over on the next call, but the throttle
    // state gathered here stays behind.
    static ApiService *fallback = new ApiService();
    return *fallback;
}

QString ApiService::currentLanguageValue()
{
    return AppValues::currentLanguage();
}

QCoro::Task<QJsonObject> ApiService::request(QString path, ApiRequestOptions options)
{
    // A current host that speaks "korv" overrides even a protocol the caller named. An explicit
    // host is judged by its own address instead, and only when the caller named none.
    const bool explicitHost = options.useExplicitHost && !options.host.isEmpty();
    std::optional<QString> protocol = options.protocol;
    if (!explicitHost && apiFlavour() == QLatin1String("korv"))
        protocol = QStringLiteral("korv");
    else if (explicitHost && !protocol)
        protocol = protocolOfHost(options.host);
    // Lower-cased, so "GET" matches too. With no protocol given and flavour "1" the call becomes a
    // GET; with flavour "3" it matches neither test below and goes out as a POST.
    const QString chosen = protocol.value_or(apiFlavour()).toLower();

    if (chosen == QLatin1String("korv"))
        co_return co_await sendTcp(path, options.addCommonParams, options.sign, options.useExplicitHost,
            options.host, options.params, options.lang, options.timeout);
    if (chosen == QLatin1String("get") || chosen == QLatin1String("1")) {
        // A GET sends its parameters in the URL, so they join the path here, before get() appends
        // the common ones and signs the whole.
        if (options.params)
            path += encodedQueryOf(*options.params, querySeparator(path));
        ApiGetOptions get;
        get.host = options.host;
        get.timeout = options.timeout;
        get.lang = options.lang;
        get.keepBodyText = options.keepBodyText;
        co_return co_await this->get(
            path, options.addCommonParams, options.sign, options.useExplicitHost, get);
    }
    co_return co_await post(path, options.addCommonParams, options.sign, options.useExplicitHost,
        options.host, options.params, options.lang, options.timeout, options.keepBodyText);
}

QCoro::Task<QJsonObject> ApiService::post(QString path, bool addCommon, bool sign, bool useExplicitHost,
    QString host, std::optional<QJsonObject> params, std::optional<QString> lang,
    std::optional<std::chrono::milliseconds> timeout, bool keepBodyText)
{
    OutgoingHttpRequest request;
    request.verb = "POST";
    BuiltUrl built;
    try {
        built = buildUrl(path, {}, useExplicitHost, host);
        // Parsed inside the try block, so a Format failure from the URL is answered with a reply
        // map like one from the body.
        built.url = parseUrl(built.joined());
        // Without a map the request goes out with neither body nor content type.
        if (const auto map = bodyMap(params, addCommon, sign, lang, false)) {
            request.body = QJsonDocument(*map).toJson(QJsonDocument::Compact);
            request.contentType = "application/json; charset=utf-8";
        }
    } catch (const ApiFailure &f) {
        if (f.kind() != ApiFailure::Kind::Format)
            throw;
        co_return buildingFailureMap(f);
    }
    request.url = built.url;
    // A caller's own host gets the smaller limit, by default 2 MiB against 64 MiB for the API
    // hosts.
    request.maxBodyBytes = useExplicitHost ? m_bodyLimits.outside : m_bodyLimits.api;
    // Named first: this compiler destroys some temporaries of a co_await expression twice.
    const QString encodedUrl = built.joined();
    co_return co_await awaitResponse(std::move(request), encodedUrl, kApiDefaultRetries,
        timeout.value_or(kApiDefaultTimeout), built.base, useExplicitHost, keepBodyText);
}

QCoro::Task<QJsonObject> ApiService::get(
    QString path, bool addCommon, bool sign, bool useExplicitHost, ApiGetOptions options)
{
    OutgoingHttpRequest request;
    request.verb = "GET";
    BuiltUrl built;
    QString full;
    try {
        // Every key and value is encoded on its own, so no value can add or cut parameters.
        QString query;
        // Worked out again at each call from the path and the query so far, because the right
        // separator depends on what has already been appended.
        const auto separator = [&]() { return querySeparator(path + query); };
        if (addCommon) {
            QJsonObject common;
            addCommonParams(common, options.lang);
            QList<QPair<QString, QString>> ordered;
            // QJsonObject walks its keys in sorted order, so this list is what fixes the order
            // sent. A common parameter missing from the list is not sent, and a listed one without
            // a text value goes out empty.
            for (const char *key : { "app", "version", "lang", "platform", "device", "channel" })
                ordered.append({ QString::fromLatin1(key), common.value(QLatin1String(key)).toString() });
            query += encodedQueryOf(ordered, separator());
        }
        built = buildUrl(path, {}, useExplicitHost, options.host);
        // Every GET carries them, pages of other sites included: they are not secrets.
        const auto extras = extraRequestParams();
        // An empty list would still yield the separator alone and leave it dangling at the end of
        // the URL.
        if (!extras.isEmpty())
            query += encodedQueryOf(extras, separator());
        // The query must be in place before the join and the signature below, since both read
        // encodedPath.
        built.encodedPath += query;
        // The signature is appended to this text only; encodedPath stays as it was signed.
        full = built.joined();
        // The signature covers these very bytes, and they go out unchanged.
        if (sign)
            full += signRequest(built.encodedPath);
        built.url = parseUrl(full);
    } catch (const ApiFailure &f) {
        if (f.kind() != ApiFailure::Kind::Format)
            throw;
        co_return buildingFailureMap(f);
    }
    request.url = built.url;
    request.proxy = proxyOf(options.proxyRule);
    request.certificateCheck = options.certificateCheck;
    request.maxBodyBytes = useExplicitHost ? m_bodyLimits.outside : m_bodyLimits.api;
    co_return co_await awaitResponse(std::move(request), full, options.retries,
        options.timeout.value_or(kApiDefaultTimeout), built.base, useExplicitHost, options.keepBodyText);
}

QCoro::Task<QJsonObject> ApiService::sendTcp(QString path, bool addCommon, bool sign, bool useExplicitHost,
    QString host, std::optional<QJsonObject> params, std::optional<QString> lang,
    std::optional<std::chrono::milliseconds> timeout)
{
    BuiltUrl built;
    QJsonObject map;
    try {
        built = buildUrl(path, {}, useExplicitHost, host);
        built.url = parseUrl(built.joined());
        // The dereference relies on bodyMap() giving a map when its last argument is true; post()
        // passes false there and has to test the result.
        map = *bodyMap(params, addCommon, sign, lang, true);
    } catch (const ApiFailure &f) {
        if (f.kind() != ApiFailure::Kind::Format)
            throw;
        co_return buildingFailureMap(f);
    }
    co_return co_await tcpExchange(map, built.base, useExplicitHost, timeout, built.url);
}

QCoro::Task<QJsonObject> ApiService::tcpExchange(QJsonObject params, QString base, bool useExplicitHost,
    std::optional<std::chrono::milliseconds> timeout, QUrl uri)
{
    std::exception_ptr failure;
    // The service may be deleted while the exchange is awaited; the pointer then reads null, and
    // no member may be touched after that.
    QPointer<ApiService> self(this);
    // Started outside the try block: this compiler destroys by-value arguments
    // of a call awaited inside one twice.
    QCoro::Task<QJsonObject> exchange = runTcpExchange(uri, timeout.value_or(kTcpDefaultTimeout), params);
    try {
        const QJsonObject reply = co_await std::move(exchange);
        if (!self)
            co_return reply;
        // A "Host changed" thrown here lands in the catch below and goes through errorToMap() like
        // a failed exchange.
        co_return handleResponse(reply, base, useExplicitHost, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return errorToMap(self ? self.data() : nullptr, failure, uri);
}

QJsonObject ApiService::handleResponse(const std::optional<QJsonObject> &reply, const QString &baseHost,
    bool useExplicitHost, const std::optional<QJsonObject> &response)
{
    // Checked before the throttle is touched, so a late reply from a dropped host cannot change
    // the server times. Explicit-host requests and an empty base skip the check.
    if (!useExplicitHost && !baseHost.isEmpty() && !activeHosts().contains(baseHost)
        && hostEffects().settingsHost() != baseHost)
        throw ApiFailure::hostChanged();

    if (reply) {
        try {
            const QJsonValue lastModified = reply->value(QStringLiteral("last_modified"));
            // Stored first, so the shouldFetch() calls below judge by the times this reply
            // brought.
            m_throttle.setServerUpdateTimes(lastModified);
            const QString config = QStringLiteral("config");
            // Only a configuration already fetched in the current language is refreshed from here;
            // its first load has to start elsewhere.
            if (lastModified.toObject().contains(config)
                && m_throttle.lastFetch().value(currentLanguageValue()).contains(config)) {
                if (m_throttle.shouldFetch(config)) {
                    if (m_configRefresher)
                        m_configRefresher();
                } else {
                    // Asked again without the refusal for a missing server time. The mark is set
                    // only when the throttle still says no.
                    ShouldFetchOptions noRefusal;
                    noRefusal.refuseWithoutServerTime = false;
                    if (!m_throttle.shouldFetch(config, noRefusal))
                        m_throttle.markFetched(config);
                }
            }
        } catch (...) {
            // A bad stamp never costs the reply.
        }
    }

    const bool hasError = reply && reply->contains(kError);
    // An HTTP reply below 400 counts as success even without a body map: status 200 and no map
    // gives {"data": {}}. A map {"a": 1} becomes {"data": {"a": 1}}, and one that already has
    // "data" is returned whole.
    const int status = response ? response->value(QStringLiteral("status")).toInt() : 0;
    // Without an HTTP response (TCP) only a reply map counts as success.
    if (!hasError && (response ? status < 400 : reply.has_value())) {
        const QJsonObject map = reply.value_or(QJsonObject {});
        if (map.contains(kData))
            return map;
        return QJsonObject { { kData, map } };
    }

    QJsonObject out;
    if (hasError) {
        // The server's own error map is kept whole, whatever the HTTP status was.
        out = *reply;
    } else {
        const QString phrase = response ? response->value(QStringLiteral("reason")).toString() : QString();
        QJsonObject error {
            { QStringLiteral("code"), response ? status : 500 },
            { QStringLiteral("reason"), phrase.isEmpty() ? QStringLiteral("Unknown error") : phrase },
            { QStringLiteral("message"),
                translatedFirst({ QStringLiteral("error_503_with_code"), QStringLiteral("error_503") },
                    std::nullopt,
                    { { QStringLiteral("code"), response ? QString::number(status) : QStringLiteral("500") },
                        { QStringLiteral("phrase"), phrase.isEmpty() ? QStringLiteral("N/A") : phrase } }) }
        };
        // Inserted last, so the server's fields win over the defaults: status 404 with {"message":
        // "x"} keeps code 404 but carries the message "x".
        if (reply)
            for (auto it = reply->begin(); it != reply->end(); ++it)
                error.insert(it.key(), it.value());
        out.insert(kError, error);
    }
    if (response)
        out.insert(QStringLiteral("rawResponse"), *response);
    return out;
}

QCoro::Task<QJsonValue> ApiService::ping(QString host, std::optional<std::chrono::milliseconds> timeout)
{
    const QString protocol = protocolOfHost(host);
    // With an explicit host the path must itself begin with the host.
    const QString path = host
        + (protocol == QLatin1String("1") ? QStringLiteral("/light/link") : QStringLiteral("/api/v3/ping"));
    ApiRequestOptions options;
    options.protocol = protocol;
    options.useExplicitHost = true;
    options.host = host;
    // Only the common parameters are left out; the signing option keeps its default of true.
    options.addCommonParams = false;
    options.timeout = timeout;
    const QJsonObject reply = co_await request(path, options);
    if (reply.contains(kError))
        throw ApiException(reply.value(kError).toObject());
    const QJsonValue data = reply.value(kData);
    QJsonObject map = data.toObject();
    // A refusal can also arrive as ordinary data: {"ok": "fail", "reason": "busy"} throws with
    // "busy" copied to "message", unless a message is already there.
    if (data.isObject() && map.value(QStringLiteral("ok")).toString() == QLatin1String("fail")) {
        if (!map.contains(QStringLiteral("message")))
            map.insert(QStringLiteral("message"), map.value(QStringLiteral("reason")));
        throw ApiException(map);
    }
    co_return data;
}

void ApiService::logEvent(const QString &name, const QJsonObject &params)
{
    // Looked up each time: a registry reset deletes the services while this
    // process-wide instance lives on.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, params.toVariantMap());
}

void ApiService::setAnalyticsDefaults(const QJsonObject &params)
{
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(params.toVariantMap());
}

void ApiService::sendRemoteLog(const QString &eventSwitch, const QJsonObject &entry)
{
    RemoteLogService *remoteLog = ServiceRegistry::instance().find<RemoteLogService>();
    // With no log service or the switch off, the entry is dropped silently.
    if (!remoteLog || !remoteLog->isEventOn(eventSwitch))
        return;
    // The sender is inert; the entry is handed over all the same.
    spawnGuarded(remoteLog->send(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact))));
}

QJsonObject okDataOf(const QJsonObject &reply)
{
    if (reply.contains(kError))
        throw ApiException(reply.value(kError).toObject());
    // Missing or non-object data becomes an empty object, whose status is not "ok", so it ends in
    // the MessageError below.
    const QJsonObject data = reply.value(kData).toObject();
    if (data.value(QStringLiteral("status")).toString() == QLatin1String("ok"))
        return data;
    throw MessageError(jsonText(data.value(QStringLiteral("reason"))));
}

QString appConfigServiceName()
{
    return SecureStorage::serviceNameFor(AppValues::appId());
}
