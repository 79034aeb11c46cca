#pragma once

#include "api/fetch_throttle.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

inline constexpr std::chrono::milliseconds kApiDefaultTimeout { 30000 };
// Bodies longer than this that look like JSON objects are decoded off the event loop.
inline constexpr qsizetype kInlineDecodeLimit = 65536;
inline constexpr int kApiDefaultRetries = 3;
// HTTP bodies stop being read past these: API replies as TCP replies, far
// less for what comes from a caller's own URL (pings, fallback pages, look-ups).
inline constexpr qsizetype kApiMaxBodyBytes = qsizetype(64) * 1024 * 1024;
inline constexpr qsizetype kOutsideMaxBodyBytes = qsizetype(2) * 1024 * 1024;

struct OutgoingHttpRequest;

// Both option sets are defaulted arguments of coroutines, and GCC 12
// destroys an aggregate defaulted inside a co_await expression twice: keep
// every member's default owning nothing (empty, a literal or a plain value).
struct ApiRequestOptions
{
    bool sign = true;
    std::optional<QJsonObject> params;
    std::optional<QString> protocol; // "post", "get", "1", "korv", ...
    bool addCommonParams = true;
    bool useExplicitHost = false;
    QString host; // with useExplicitHost: the base URL, and `path` is host + path
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<QString> lang; // overrides the "lang" common parameter
    // Also hands back the reply's decoded body text under kApiBodyTextKey, for
    // callers that need what a parsed map loses (the order of keys). Not over
    // the TCP protocol.
    bool keepBodyText = false;
};

// The reply-map key of the body text a request asked to keep.
inline const QString kApiBodyTextKey = QStringLiteral("_body_text");

struct ApiGetOptions
{
    QString host;
    int retries = kApiDefaultRetries;
    // Accepts (true) or refuses a server certificate with these errors.
    std::function<bool(const QList<QSslError> &)> certificateCheck;
    // "PROXY host:port" or "DIRECT".
    QString proxyRule;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<QString> lang;
    bool keepBodyText = false; // as in ApiRequestOptions
};

// The one door to the API servers: picks the transport (JSON POST, GET with a
// query string, or the TCP protocol), adds the common parameters and the
// signature, sends under a whole-exchange deadline and turns whatever comes
// back into one reply map: {"data": ...} or {"error": {...}, ...}. It never
// throws for network or server failures. Also holds the fetch throttles.
class ApiService : public QObject
{
    Q_OBJECT
public:
    explicit ApiService(QObject *parent = nullptr);
    ~ApiService() override;

    // The registered service, else a process-wide one.
    static ApiService &instance();

    QCoro::Task<QJsonObject> request(QString path, ApiRequestOptions options = {});
    QCoro::Task<QJsonObject> post(QString path, bool addCommonParams, bool sign, bool useExplicitHost,
        QString host, std::optional<QJsonObject> params, std::optional<QString> lang,
        std::optional<std::chrono::milliseconds> timeout, bool keepBodyText = false);
    QCoro::Task<QJsonObject> get(
        QString path, bool addCommonParams, bool sign, bool useExplicitHost, ApiGetOptions options = {});
    QCoro::Task<QJsonObject> sendTcp(QString path, bool addCommonParams, bool sign, bool useExplicitHost,
        QString host, std::optional<QJsonObject> params, std::optional<QString> lang,
        std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<QJsonObject> tcpExchange(QJsonObject params, QString base, bool useExplicitHost,
        std::optional<std::chrono::milliseconds> timeout, QUrl uri);

    // The reply policy shared by every transport. `response` is
    // {"status", "reason", "headers"} of an HTTP reply, or none (TCP).
    // Throws "Host changed" when the host the request went to left the play.
    QJsonObject handleResponse(const std::optional<QJsonObject> &reply, const QString &baseHost,
        bool useExplicitHost, const std::optional<QJsonObject> &response);

    // The ping's data (may be null); throws ApiException.
    QCoro::Task<QJsonValue> ping(QString host, std::optional<std::chrono::milliseconds> timeout = {});

    // Fetch throttles.
    FetchThrottle &throttle() { return m_throttle; }
    bool shouldFetch(const QString &key, const ShouldFetchOptions &options = {}) const
    {
        return m_throttle.shouldFetch(key, options);
    }
    void markFetched(const QString &key, const MarkFetchedOptions &options = {})
    {
        m_throttle.markFetched(key, options);
    }
    void setServerUpdateTimes(const QJsonValue &value, bool clearFirst = false)
    {
        m_throttle.setServerUpdateTimes(value, clearFirst);
    }
    void clearFetchTimes() { m_throttle.clearFetchTimes(); }
    QHash<QString, bool> &inFlight() { return m_throttle.inFlight(); }
    // Sets or clears an in-flight mark and tells the views that show it.
    void setInFlight(const QString &key, bool on)
    {
        if (on)
            inFlight()[key] = true;
        else
            inFlight().remove(key);
        Q_EMIT inFlightChanged(key);
    }

    // Set by the init page once the legacy root certificate is trusted;
    // dropped after an expired-certificate handshake failure.
    std::optional<bool> legacyCertificateFlag() const { return m_legacyCertificate; }
    void setLegacyCertificateFlag(bool value) { m_legacyCertificate = value; }

    // Starts a remote-configuration refresh that respects server update times
    // (installed by the remote configuration; none until then).
    void setConfigRefresher(std::function<void()> refresher) { m_configRefresher = std::move(refresher); }

    void logEvent(const QString &name, const QJsonObject &params);
    // Lays these over the analytics default parameters (null removes one).
    void setAnalyticsDefaults(const QJsonObject &params);
    void sendRemoteLog(const QString &eventSwitch, const QJsonObject &entry);

    // First wait before a 503 is retried; each later wait is 1.5 times longer.
    void setRetryBaseDelay(std::chrono::milliseconds delay) { m_retryBaseDelay = delay; }

    // Largest HTTP body read: requests to the API hosts, and explicit-host
    // requests (pings, pages, look-ups). Tests shorten them.
    struct BodyLimits
    {
        qsizetype api = kApiMaxBodyBytes;
        qsizetype outside = kOutsideMaxBodyBytes;
    };
    void setBodyLimits(BodyLimits limits) { m_bodyLimits = limits; }

    // "lang" of requests and throttles when the caller gives none.
    static QString currentLanguageValue();

Q_SIGNALS:
    // Emitted first thing in the destructor: waits on the service end here,
    // while it is still whole, so their callers may still touch it.
    void ending();
    void inFlightChanged(const QString &key);

private:
    // `encodedUrl` is the URL text exactly as it goes on the request line.
    QCoro::Task<QJsonObject> awaitResponse(OutgoingHttpRequest request, QString encodedUrl, int retries,
        std::chrono::milliseconds timeout, QString base, bool useExplicitHost, bool keepBodyText = false);

    FetchThrottle m_throttle;
    BodyLimits m_bodyLimits;
    std::optional<bool> m_legacyCertificate;
    std::chrono::milliseconds m_retryBaseDelay { 500 };
    bool m_ending = false;
    std::function<void()> m_configRefresher;
};

// The endpoint convention: an "error" reply raises ApiException; data whose
// "status" is "ok" is returned; any other status raises a MessageError with
// the data's "reason" as its message.
QJsonObject okDataOf(const QJsonObject &reply);

// The legacy path for flavour "1", else the v3 path; each falls back to the other.
QString pickApiPath(const std::optional<QString> &lightPath, const std::optional<QString> &v3Path,
    const std::optional<QString> &flavour = std::nullopt);
// Install-link values named by "req_append_clipboard_data", in that order.
QList<QPair<QString, QString>> extraRequestParams();
// key=value&... in map order, unescaped (none written "null"); the separator
// goes in front of a non-empty result; an empty map gives the separator alone.
QString queryStringOf(const QJsonObject &map, const QString &separator = {});
// The same with every key and value percent-encoded as a URI component (what
// the GET transport sends); an empty map also gives the separator alone.
QString encodedQueryOf(const QList<QPair<QString, QString>> &pairs, const QString &separator = {});
QString encodedQueryOf(const QJsonObject &map, const QString &separator = {});
// Every character outside the unreserved and reserved URI characters is
// percent-encoded; existing %XX escapes are kept.
QString encodeFullUri(const QString &text);
// ":<port>", or "" for the ports 443, 80 and 0.
QString portSuffix(const QUrl &uri);
// The keychain service of the current app id's secure storage.
QString appConfigServiceName();
// How many HTTP bodies were decoded on a worker thread (tests).
int httpWorkerDecodeCount();
// How many HTTP bodies were turned into text (tests).
int httpBodyTextDecodeCount();
// none for "", the object for JSON object text, else {"data": text}.
std::optional<QJsonObject> decodeBody(const QString &text);
// The text of a JSON value as a query or parameter value ("null" for none).
QString paramText(const QJsonValue &value);
