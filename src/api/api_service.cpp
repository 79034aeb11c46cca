#include "api/api_service.h"

#include "api/api_exception.h"
#include "api/api_host_effects.h"
#include "api/api_host_state.h"
#include "api/api_texts.h"
#include "api/config_consts.h"
#include "api/request_signer.h"
#include "api/tcp_transport.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/remote_log_service.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QtConcurrent>

#include <atomic>
#include <cmath>

using namespace std::chrono_literals;

namespace {
std::atomic<int> g_workerDecodes { 0 };

const QString kData = QStringLiteral("data");
const QString kError = QStringLiteral("error");

// The request could not be built (malformed URL and the like).
QJsonObject buildingFailureMap(const ApiFailure &failure)
{
    const QJsonObject raw { { QStringLiteral("type"), failure.typeName() },
        { QStringLiteral("text"), failure.message() },
        { QStringLiteral("code"), QStringLiteral("error_9500") } };
    return QJsonObject { { kError,
        QJsonObject { { QStringLiteral("raw"), raw }, { QStringLiteral("reason"), failure.message() },
            { QStringLiteral("message"), apiTranslate(QStringLiteral("error_9500")) },
            { QStringLiteral("error_code"), QStringLiteral("error_9500") } } } };
}

bool isUnreserved(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

bool isReserved(uchar c)
{
    return QByteArrayView(":/?#[]@!$&'()*+,;=").contains(char(c));
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct BuiltUrl
{
    QString base;
    QString encodedPath; // path and query as sent, without the base
    QUrl url;
};

// The base and the encoded path of a request; `query` is already encoded.
BuiltUrl buildUrl(const QString &path, const QString &query, bool useExplicitHost, const QString &host)
{
    QString p = (!useExplicitHost && !path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        ? QStringLiteral("/") + path
        : path;
    QString base = useExplicitHost ? QString() : currentApiHost();
    if (!host.isEmpty() && p.size() >= host.size()) {
        p = p.mid(host.size());
        base = host;
    }
    return BuiltUrl { base, encodeFullUri(p) + query, {} };
}

QUrl parseUrl(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw ApiFailure::format(QStringLiteral("Invalid URL: ") + url.errorString());
    return url;
}

// Third-party pages (fallback pages, look-ups) never get the install-link values.
bool isApiHostRequest(
    bool useExplicitHost, bool sign, bool addCommonParams, const QString &base, const QString &fullPath)
{
    if (!useExplicitHost || sign || addCommonParams)
        return true;
    const QString target = base.isEmpty() ? fullPath : base;
    for (const QString &h : activeHosts() + savedHosts())
        if (!h.isEmpty() && target.startsWith(h))
            return true;
    return false;
}

void addCommonParams(QJsonObject &map, const std::optional<QString> &lang)
{
    map.insert(QStringLiteral("app"), AppValues::appId());
    map.insert(QStringLiteral("version"), AppValues::appVersion());
    map.insert(QStringLiteral("lang"), lang.value_or(ApiService::currentLanguageValue()));
    map.insert(QStringLiteral("platform"), QStringLiteral("macos"));
    map.insert(QStringLiteral("device"), AppValues::deviceId());
    map.insert(QStringLiteral("channel"), AppValues::installChannel());
}

// Body map of a POST or TCP request; none when nothing at all goes in it.
std::optional<QJsonObject> bodyMap(const std::optional<QJsonObject> &params, bool addCommon, bool sign,
    const std::optional<QString> &lang, bool withExtras, bool always)
{
    const QList<QPair<QString, QString>> extras
        = withExtras ? extraRequestParams() : QList<QPair<QString, QString>> {};
    if (!always && !params && !addCommon && extras.isEmpty() && !sign)
        return std::nullopt;
    QJsonObject map = params.value_or(QJsonObject {});
    if (addCommon)
        addCommonParams(map, lang);
    for (const auto &[key, value] : extras)
        map.insert(key, value);
    if (sign) {
        const QString signature = signRequest(map);
        map.insert(QStringLiteral("sign"), signature);
    }
    return map;
}

QString describeNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection closed before full header was received");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Failed host lookup");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Connection timed out");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Connection aborted");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Handshake error in client");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Network is unreachable");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("Proxy connection failed");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("Unsupported URL scheme");
    default:
        return QStringLiteral("Connection failed");
    }
}

ApiFailure failureOf(
    QNetworkReply::NetworkError error, bool tlsFailed, bool certificateExpired, const QUrl &url)
{
    const QString where = QStringLiteral(", uri=") + url.toString(QUrl::FullyEncoded);
    if (tlsFailed || error == QNetworkReply::SslHandshakeFailedError) {
        ApiFailure f = ApiFailure::tls(
            (certificateExpired ? QStringLiteral("Handshake error in client: certificate has expired")
                                : QStringLiteral("Handshake error in client: certificate verify failed")));
        f.setCertificateExpired(certificateExpired);
        return f;
    }
    return ApiFailure::httpClient(describeNetworkError(error) + where);
}

QString bodyText(const QByteArray &bytes, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray t = part.trimmed();
        if (t.toLower().startsWith("charset="))
            charset = t.mid(8).trimmed().replace('"', "");
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

std::optional<QJsonObject> decodeOnWorker(const QByteArray &body, const QByteArray &contentType)
{
    const QString text = bodyText(body, contentType);
    if (text.size() > kInlineDecodeLimit && text.startsWith(QLatin1Char('{')))
        ++g_workerDecodes;
    return decodeBody(text);
}

// Large replies are turned into text and decoded on a worker. Its own
// coroutine, so the request loop awaits one plain task: this compiler
// mishandles a worker future awaited inside a branch of a larger coroutine.
QCoro::Task<std::optional<QJsonObject>> decodeReplyBody(QByteArray body, QByteArray contentType)
{
    // No more bytes than the limit means no more characters either.
    if (body.size() <= kInlineDecodeLimit)
        co_return decodeBody(bodyText(body, contentType));
    QFuture<std::optional<QJsonObject>> future = QtConcurrent::run(&decodeOnWorker, body, contentType);
    const std::optional<QJsonObject> decoded = co_await future;
    co_return decoded;
}

QNetworkProxy proxyOf(const QString &rule)
{
    const QStringList parts = rule.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[0].compare(QLatin1String("PROXY"), Qt::CaseInsensitive) == 0) {
        const int colon = parts[1].lastIndexOf(QLatin1Char(':'));
        if (colon > 0)
            return QNetworkProxy(
                QNetworkProxy::HttpProxy, parts[1].left(colon), parts[1].mid(colon + 1).toUShort());
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}
} // namespace

ApiService::ApiService(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

ApiService::~ApiService() = default;

ApiService &ApiService::instance()
{
    if (ApiService *registered = ServiceRegistry::instance().find<ApiService>())
        return *registered;
    static ApiService *fallback = new ApiService();
    return *fallback;
}

QString ApiService::currentLanguageValue()
{
    return AppValues::currentLanguage();
}

QNetworkAccessManager *ApiService::managerFor(const QString &proxyRule)
{
    if (proxyRule.isEmpty())
        return m_network;
    auto it = m_proxied.find(proxyRule);
    if (it == m_proxied.end()) {
        auto *manager = new QNetworkAccessManager(this);
        manager->setProxy(proxyOf(proxyRule));
        it = m_proxied.insert(proxyRule, manager);
    }
    return *it;
}

QCoro::Task<QJsonObject> ApiService::request(QString path, ApiRequestOptions options)
{
    const bool explicitHost = options.useExplicitHost && !options.host.isEmpty();
    std::optional<QString> protocol = options.protocol;
    if (!explicitHost && apiFlavour() == QLatin1String("korv"))
        protocol = QStringLiteral("korv");
    else if (explicitHost && !protocol)
        protocol = protocolOfHost(options.host);
    const QString chosen = protocol.value_or(apiFlavour()).toLower();

    if (chosen == QLatin1String("korv"))
        co_return co_await sendTcp(path, options.addCommonParams, options.sign, options.useExplicitHost,
            options.host, options.params, options.lang, options.timeout);
    if (chosen == QLatin1String("get") || chosen == QLatin1String("1")) {
        if (options.params && !options.params->isEmpty())
            path += encodedQueryOf(*options.params, querySeparator(path));
        ApiGetOptions get;
        get.host = options.host;
        get.timeout = options.timeout;
        get.lang = options.lang;
        co_return co_await this->get(
            path, options.addCommonParams, options.sign, options.useExplicitHost, get);
    }
    co_return co_await post(path, options.addCommonParams, options.sign, options.useExplicitHost,
        options.host, options.params, options.lang, options.timeout);
}

QCoro::Task<QJsonObject> ApiService::post(QString path, bool addCommon, bool sign, bool useExplicitHost,
    QString host, std::optional<QJsonObject> params, std::optional<QString> lang,
    std::optional<std::chrono::milliseconds> timeout)
{
    QNetworkRequest request;
    std::optional<QByteArray> body;
    BuiltUrl built;
    try {
        built = buildUrl(path, {}, useExplicitHost, host);
        built.url = parseUrl(built.base + built.encodedPath);
        const bool extras = isApiHostRequest(useExplicitHost, sign, addCommon, built.base, path);
        if (const auto map = bodyMap(params, addCommon, sign, lang, extras, false)) {
            body = QJsonDocument(*map).toJson(QJsonDocument::Compact);
            request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        }
    } catch (const ApiFailure &f) {
        if (f.kind() != ApiFailure::Kind::Format)
            throw;
        co_return buildingFailureMap(f);
    }
    request.setUrl(built.url);
    // Named first: an aggregate temporary inside a co_await expression is
    // destroyed twice by this compiler.
    const ApiGetOptions noExtras;
    co_return co_await awaitResponse(request, "POST", body, kApiDefaultRetries,
        timeout.value_or(kApiDefaultTimeout), built.base, useExplicitHost, noExtras);
}

QCoro::Task<QJsonObject> ApiService::get(
    QString path, bool addCommon, bool sign, bool useExplicitHost, ApiGetOptions options)
{
    QNetworkRequest request;
    BuiltUrl built;
    try {
        // Every key and value is encoded on its own, so no value can add or cut parameters.
        QString query;
        const auto separator = [&]() { return querySeparator(path + query); };
        if (addCommon) {
            QJsonObject common;
            addCommonParams(common, options.lang);
            QList<QPair<QString, QString>> ordered;
            for (const char *key : { "app", "version", "lang", "platform", "device", "channel" })
                ordered.append({ QString::fromLatin1(key), common.value(QLatin1String(key)).toString() });
            query += encodedQueryOf(ordered, separator());
        }
        built = buildUrl(path, {}, useExplicitHost, options.host);
        if (isApiHostRequest(useExplicitHost, sign, addCommon, built.base, path)) {
            const auto extras = extraRequestParams();
            if (!extras.isEmpty())
                query += encodedQueryOf(extras, separator());
        }
        built.encodedPath += query;
        QString full = built.base + built.encodedPath;
        if (sign)
            full += signRequest(built.encodedPath);
        built.url = parseUrl(full);
    } catch (const ApiFailure &f) {
        if (f.kind() != ApiFailure::Kind::Format)
            throw;
        co_return buildingFailureMap(f);
    }
    request.setUrl(built.url);
    co_return co_await awaitResponse(request, "GET", std::nullopt, options.retries,
        options.timeout.value_or(kApiDefaultTimeout), built.base, useExplicitHost, options);
}

QCoro::Task<QJsonObject> ApiService::sendTcp(QString path, bool addCommon, bool sign, bool useExplicitHost,
    QString host, std::optional<QJsonObject> params, std::optional<QString> lang,
    std::optional<std::chrono::milliseconds> timeout)
{
    BuiltUrl built;
    QJsonObject map;
    try {
        built = buildUrl(path, {}, useExplicitHost, host);
        built.url = parseUrl(built.base + built.encodedPath);
        const bool extras = isApiHostRequest(useExplicitHost, sign, addCommon, built.base, path);
        map = *bodyMap(params, addCommon, sign, lang, extras, true);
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
    QPointer<ApiService> self(this);
    // Started outside the try block: this compiler destroys by-value arguments
    // of a call awaited inside one twice.
    QCoro::Task<QJsonObject> exchange = runTcpExchange(uri, timeout.value_or(kTcpDefaultTimeout), params);
    try {
        const QJsonObject reply = co_await std::move(exchange);
        if (!self)
            co_return reply;
        co_return handleResponse(reply, base, useExplicitHost, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return errorToMap(self ? self.data() : nullptr, failure, uri);
}

QCoro::Task<QJsonObject> ApiService::awaitResponse(QNetworkRequest request, QByteArray verb,
    std::optional<QByteArray> body, int retries, std::chrono::milliseconds timeout, QString base,
    bool useExplicitHost, ApiGetOptions extras)
{
    QPointer<ApiService> self(this);
    const QUrl url = request.url();
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Pages read by GET may move; an API POST is never re-sent elsewhere.
    if (verb != "GET")
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkAccessManager *manager = managerFor(extras.proxyRule);
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&]() {
        return std::max<std::chrono::milliseconds>(0ms, timeout - std::chrono::milliseconds(clock.elapsed()));
    };

    std::exception_ptr failure;
    try {
        for (int attempt = 0;; ++attempt) {
            std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
                manager->sendCustomRequest(request, verb, body.value_or(QByteArray())),
                [](QNetworkReply *r) { r->deleteLater(); });
            bool tlsFailed = false;
            bool certificateExpired = false;
            QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                [&, r = reply.get()](const QList<QSslError> &errors) {
                    for (const QSslError &e : errors)
                        if (e.error() == QSslError::CertificateExpired)
                            certificateExpired = true;
                    if (extras.certificateCheck && extras.certificateCheck(errors))
                        r->ignoreSslErrors();
                    else
                        tlsFailed = true;
                });
            auto awaitable = qCoro(reply.get());
            const bool done = co_await awaitable.waitForFinished(remaining());
            if (!self)
                co_return QJsonObject {};
            if (!done || !reply->isFinished()) {
                QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);
                reply->abort();
                throw ApiFailure::timeout(QStringLiteral("Request timed out after ")
                    + QString::number(timeout.count()) + QStringLiteral(" ms"));
            }
            const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!statusAttr.isValid())
                throw failureOf(reply->error(), tlsFailed, certificateExpired, url);
            const int status = statusAttr.toInt();
            if (status == 503 && attempt < retries) {
                const auto delay = std::chrono::milliseconds(
                    static_cast<qint64>(m_retryBaseDelay.count() * std::pow(1.5, attempt)));
                if (delay >= remaining()) {
                    co_await QCoro::sleepFor(remaining());
                    throw ApiFailure::timeout(QStringLiteral("Request timed out after ")
                        + QString::number(timeout.count()) + QStringLiteral(" ms"));
                }
                co_await QCoro::sleepFor(delay);
                if (!self)
                    co_return QJsonObject {};
                continue;
            }

            const QByteArray body = reply->readAll();
            const QByteArray contentType
                = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1();
            QJsonObject headers;
            for (const auto &pair : reply->rawHeaderPairs())
                headers.insert(QString::fromLatin1(pair.first).toLower(), QString::fromLatin1(pair.second));
            const QJsonObject response { { QStringLiteral("status"), status },
                { QStringLiteral("reason"),
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() },
                { QStringLiteral("headers"), headers } };
            reply.reset();

            QCoro::Task<std::optional<QJsonObject>> decoding = decodeReplyBody(body, contentType);
            const std::optional<QJsonObject> decoded = co_await std::move(decoding);
            if (!self)
                co_return QJsonObject {};
            co_return handleResponse(decoded, base, useExplicitHost, response);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return errorToMap(self ? self.data() : nullptr, failure, url);
}

QJsonObject ApiService::handleResponse(const std::optional<QJsonObject> &reply, const QString &baseHost,
    bool useExplicitHost, const std::optional<QJsonObject> &response)
{
    if (!useExplicitHost && !baseHost.isEmpty() && !activeHosts().contains(baseHost)
        && hostEffects().settingsHost() != baseHost)
        throw ApiFailure::hostChanged();

    if (reply) {
        try {
            const QJsonValue lastModified = reply->value(QStringLiteral("last_modified"));
            m_throttle.setServerUpdateTimes(lastModified);
            const QString config = QStringLiteral("config");
            if (lastModified.toObject().contains(config)
                && m_throttle.lastFetch().value(currentLanguageValue()).contains(config)) {
                if (m_throttle.shouldFetch(config)) {
                    if (m_configRefresher)
                        m_configRefresher();
                } else {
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
        out = *reply;
    } else {
        const QString phrase = response ? response->value(QStringLiteral("reason")).toString() : QString();
        QJsonObject error {
            { QStringLiteral("code"), response ? status : 500 },
            { QStringLiteral("reason"), phrase.isEmpty() ? QStringLiteral("Unknown error") : phrase },
            { QStringLiteral("message"),
                apiTranslateFirst({ QStringLiteral("error_503_with_code"), QStringLiteral("error_503") },
                    { { QStringLiteral("code"), response ? QString::number(status) : QStringLiteral("500") },
                        { QStringLiteral("phrase"), phrase.isEmpty() ? QStringLiteral("N/A") : phrase } }) }
        };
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
    const QString path = host
        + (protocol == QLatin1String("1") ? QStringLiteral("/light/link") : QStringLiteral("/api/v3/ping"));
    ApiRequestOptions options;
    options.protocol = protocol;
    options.useExplicitHost = true;
    options.host = host;
    options.addCommonParams = false;
    options.timeout = timeout;
    const QJsonObject reply = co_await request(path, options);
    if (reply.contains(kError))
        throw ApiException(reply.value(kError).toObject());
    const QJsonValue data = reply.value(kData);
    QJsonObject map = data.toObject();
    if (data.isObject() && map.value(QStringLiteral("ok")).toString() == QLatin1String("fail")) {
        if (!map.contains(QStringLiteral("message")))
            map.insert(QStringLiteral("message"), map.value(QStringLiteral("reason")));
        throw ApiException(map);
    }
    co_return data;
}

void ApiService::logEvent(const QString &name, const QJsonObject &params)
{
    if (m_eventSink) {
        m_eventSink(name, params);
        return;
    }
    // Looked up each time: a registry reset deletes the services while this
    // process-wide instance lives on.
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(name, params.toVariantMap());
}

void ApiService::setAnalyticsDefaults(const QJsonObject &params)
{
    if (m_eventSink)
        return;
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->setDefaultParameters(params.toVariantMap());
}

void ApiService::sendRemoteLog(const QString &eventSwitch, const QJsonObject &entry)
{
    RemoteLogService *remoteLog = ServiceRegistry::instance().find<RemoteLogService>();
    if (!remoteLog || !remoteLog->isEventOn(eventSwitch))
        return;
    // The sender is inert; the entry is handed over all the same.
    spawnGuarded(remoteLog->send(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact))));
}

QJsonObject okDataOf(const QJsonObject &reply)
{
    if (reply.contains(kError))
        throw ApiException(reply.value(kError).toObject());
    const QJsonObject data = reply.value(kData).toObject();
    if (data.value(QStringLiteral("status")).toString() == QLatin1String("ok"))
        return data;
    throw TracedException(paramText(data.value(QStringLiteral("reason"))));
}

QString pickApiPath(const std::optional<QString> &lightPath, const std::optional<QString> &v3Path,
    const std::optional<QString> &flavour)
{
    const QString f = flavour.value_or(apiFlavour());
    if (f == QLatin1String("1"))
        return lightPath ? *lightPath : v3Path.value_or(QString());
    return v3Path ? *v3Path : lightPath.value_or(QString());
}

QList<QPair<QString, QString>> extraRequestParams()
{
    QList<QPair<QString, QString>> out;
    const QString names = configValue(QStringLiteral("req_append_clipboard_data"));
    if (names.isEmpty())
        return out;
    const QMap<QString, QString> link = AppValues::installLinkParams();
    for (const QString &name : names.split(QLatin1Char('|'))) {
        const auto it = link.constFind(name);
        if (it != link.constEnd() && !it->isNull())
            out.append({ name, *it });
    }
    return out;
}

QString paramText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return canonicalJson(value);
    }
}

QString queryStringOf(const QJsonObject &map, const QString &separator)
{
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts << it.key() + QLatin1Char('=') + paramText(it.value());
    const QString joined = parts.join(QLatin1Char('&'));
    return separator + joined;
}

QString encodedQueryOf(const QList<QPair<QString, QString>> &pairs, const QString &separator)
{
    QStringList parts;
    for (const auto &[key, value] : pairs)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (parts.isEmpty())
        return {};
    return separator + parts.join(QLatin1Char('&'));
}

QString encodedQueryOf(const QJsonObject &map, const QString &separator)
{
    QList<QPair<QString, QString>> pairs;
    for (auto it = map.begin(); it != map.end(); ++it)
        pairs.append({ it.key(), paramText(it.value()) });
    return encodedQueryOf(pairs, separator);
}

QString encodeFullUri(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = static_cast<uchar>(bytes[i]);
        if (c == '%' && i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
            out += bytes.mid(i, 3);
            i += 2;
        } else if (isUnreserved(c) || isReserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        }
    }
    return QString::fromLatin1(out);
}

QString portSuffix(const QUrl &uri)
{
    const int port = uri.port(0);
    return (port == 443 || port == 80 || port == 0) ? QString() : QLatin1Char(':') + QString::number(port);
}

QString appConfigServiceName()
{
    return SecureStorage::serviceNameFor(AppValues::appId());
}

int httpWorkerDecodeCount()
{
    return g_workerDecodes.load();
}

std::optional<QJsonObject> decodeBody(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QLatin1Char('{'))) {
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            return doc.object();
    }
    return QJsonObject { { kData, text } };
}
