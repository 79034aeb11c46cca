/*
 * Turns a caught request failure into an error map shaped like a server's error reply, and turns
 * such maps back into exceptions. errorToMap rethrows the failure several times, itself and
 * through helpers, to learn its text, code and type and to run the side effects its kind calls
 * for, then reports it if an ApiService is given. replyDataOf sits at the other end: a reply
 * holding "error" becomes an ApiException, so a map built here reaches endpoint callers with its
 * translated message. A process-wide flag limits the host switch after a time-out to the first
 * one.
 */
#include "api/api_exception.h"

#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/korv_exception.h"
#include "core/locale_model.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
bool &firstTimeoutSeen()
{
    static bool seen = false;
    return seen;
}

// The exception's own text form; the two API exception types carry their type in it.
QString textOf(const std::exception_ptr &error)
{
    // Rethrowing recovers the type behind the pointer. The pointer must not be null, since
    // std::rethrow_exception has no defined behaviour for one.
    try {
        std::rethrow_exception(error);
    } catch (const KORVException &k) {
        return k.text();
    } catch (const ApiException &e) {
        return e.text();
    } catch (...) { }
    return TracedException::textOf(error);
}

// On the first request time-out of the process the TCP hosts get preferred.
void onRequestTimeout()
{
    if (firstTimeoutSeen())
        return;
    // Set before a host is looked for, so the switch is tried once per process even when no TCP
    // host is found. The preference set next stays on in that case.
    firstTimeoutSeen() = true;
    setPreferTcpHosts(true);
    // Empty until a probed "korv" host is in the active list; the current host is then kept.
    if (const auto tcp = fastestTcpHost(); tcp && !tcp->isEmpty())
        setCurrentHost(*tcp);
}
} // namespace

ApiFailure::ApiFailure(Kind kind, QString message, QString typeName, std::source_location where)
    : TracedException(std::move(message), where)
    , m_kind(kind)
    , m_typeName(std::move(typeName))
{ }

ApiFailure ApiFailure::httpClient(const QString &message, std::source_location where)
{
    return ApiFailure(Kind::HttpClient, message, QStringLiteral("ClientException"), where);
}

ApiFailure ApiFailure::timeout(const QString &message, std::source_location where)
{
    return ApiFailure(Kind::Timeout, message, QStringLiteral("TimeoutException"), where);
}

ApiFailure ApiFailure::tls(const QString &message, std::source_location where)
{
    return ApiFailure(Kind::Tls, message, QStringLiteral("HandshakeException"), where);
}

ApiFailure ApiFailure::format(const QString &message, std::source_location where)
{
    return ApiFailure(Kind::Format, message, QStringLiteral("FormatException"), where);
}

ApiFailure ApiFailure::hostChanged(std::source_location where)
{
    return ApiFailure(Kind::Other, QStringLiteral("Host changed"), QStringLiteral("Exception"), where);
}

// An error map without a text "message", an empty map included, still gets a translated text, so
// dialogs have something to show.
ApiException::ApiException(const QJsonObject &errorMap, std::source_location where)
    : TracedException(errorMap.value(QStringLiteral("message")).isString()
            ? errorMap.value(QStringLiteral("message")).toString()
            : translated(QStringLiteral("error_503")),
        where)
    , m_errorMap(errorMap)
{
    // A missing or null reason leaves m_reason unset, and text() then drops the arrow part. A
    // number is kept as text, so 42 becomes "42".
    const QJsonValue reason = errorMap.value(QStringLiteral("reason"));
    if (reason.isString())
        m_reason = reason.toString();
    else if (!reason.isNull() && !reason.isUndefined())
        m_reason = reason.toVariant().toString();
}

QString ApiException::text() const
{
    QString out = QStringLiteral("ApiException: ");
    if (m_reason)
        out += *m_reason + QStringLiteral(" -> ");
    return out + message();
}

QString errorCodeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiFailure &f) {
        switch (f.kind()) {
        case ApiFailure::Kind::HttpClient:
            // The wording alone decides here, in any letter case: "Connection timed out" gives
            // 7408, "Connection refused" gives 7400.
            return f.message().toLower().contains(QLatin1String("timed out")) ? QStringLiteral("7408")
                                                                              : QStringLiteral("7400");
        case ApiFailure::Kind::Timeout:
            return QStringLiteral("9408");
        case ApiFailure::Kind::Tls:
            return QStringLiteral("9502");
        case ApiFailure::Kind::Format:
        case ApiFailure::Kind::Other:
            return QStringLiteral("9500");
        }
    } catch (const KORVException &k) {
        return k.code().isEmpty() ? QStringLiteral("6000") : k.code();
    } catch (...) { }
    // Reached by whatever has no handler above, ApiException included.
    return QStringLiteral("9500");
}

QString errorTypeNameOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiFailure &f) {
        return f.typeName();
    } catch (const ApiException &) {
        return QStringLiteral("ApiException");
    } catch (const KORVException &) {
        return QStringLiteral("KORVException");
    } catch (const TracedException &) {
        // ApiFailure and ApiException derive from TracedException, so this handler has to stay
        // below theirs; placed first, it would name both "Exception".
        return QStringLiteral("Exception");
    } catch (...) { }
    return QStringLiteral("Error");
}

QString reportHostOf(const QUrl &uri)
{
    return uri.scheme() + QStringLiteral("://") + uri.host() + portSuffix(uri);
}

QString reportPathOf(const QUrl &uri)
{
    QString out = uri.path();
    const QUrlQuery query(uri);
    if (query.hasQueryItem(QStringLiteral("cmd")))
        out += QStringLiteral("?cmd=") + query.queryItemValue(QStringLiteral("cmd"), QUrl::FullyDecoded);
    return out;
}

// The order of the replacements matters: the whole URL goes first, because replacing the host
// inside it would keep the URL from being found. "ClientException: refused, uri=" followed by the
// URL becomes "ClientException: refused, uri=[URL]", then "ClientException: refused", and at last
// "refused".
QString reportReasonOf(const QString &text, const QUrl &uri, bool isProgramError)
{
    QString out = text;
    const QString full = uri.toString(QUrl::FullyEncoded);
    // Replacing an empty text would insert the mark around every character, hence this check and
    // the one on the host. Both spellings of the URL are tried, as a failure may quote either.
    if (!full.isEmpty()) {
        out.replace(full, QStringLiteral("[URL]"));
        out.replace(uri.toString(), QStringLiteral("[URL]"));
    }
    out.replace(QStringLiteral(", uri=[URL]"), QString());
    if (!uri.host().isEmpty())
        out.replace(uri.host(), QStringLiteral("HOST"));
    // Cuts the leading type name up to the first ": ". A program error keeps it, and so does a
    // text without that separator.
    if (!isProgramError) {
        const int at = out.indexOf(QStringLiteral(": "));
        if (at > 0)
            out = out.mid(at + 2);
    }
    return out;
}

QJsonObject errorToMap(ApiService *api, const std::exception_ptr &error, const QUrl &uri)
{
    const QString text = textOf(error);
    const QString code = errorCodeOf(error);
    const QString type = errorTypeNameOf(error);

    // Stays true only for exceptions from outside the TracedException family.
    bool isProgramError = true;
    // What the failure quotes of the server's reply; analytics gets it left out.
    QString quotedReply;
    try {
        std::rethrow_exception(error);
    } catch (const KORVException &k) {
        isProgramError = false;
        quotedReply = k.errorMap().value(QStringLiteral("excerpt")).toString();
    } catch (const ApiFailure &f) {
        isProgramError = false;
        if (f.kind() == ApiFailure::Kind::Tls && f.certificateExpired() && api) {
            // Written only while the flag is unset or true, so further expired-certificate
            // failures don't store false again.
            const std::optional<bool> flag = api->legacyCertificateFlag();
            if (!flag || *flag)
                api->setLegacyCertificateFlag(false);
        }
        // This may change the current host. The report below is built from uri, so it still names
        // the host that timed out.
        if (f.kind() == ApiFailure::Kind::Timeout)
            onRequestTimeout();
    } catch (const TracedException &) {
        isProgramError = false; // ours, KORVException and ApiException included
    } catch (...) { }

    const QString message
        = translatedFirst({ QStringLiteral("error_") + code, QStringLiteral("error_503_with_code") },
            std::nullopt, { { QStringLiteral("code"), code }, { QStringLiteral("phrase"), text } });

    if (api) {
        const QString host = reportHostOf(uri);
        // A copy is shortened for analytics; the remote log entry and the returned map use the
        // full text. An empty quote is skipped for the same reason as an empty URL in
        // reportReasonOf.
        QString reported = text;
        if (!quotedReply.isEmpty())
            reported.replace(quotedReply, QStringLiteral("[reply]"));
        const QString reason = reportReasonOf(reported, uri, isProgramError);
        const QString path = reportPathOf(uri);
        QJsonObject params { { QStringLiteral("host"), host }, { QStringLiteral("reason"), reason },
            { QStringLiteral("type"), type }, { QStringLiteral("code"), QStringLiteral("error_") + code } };
        // This path has an event of its own, which therefore carries no "url".
        if (uri.path() == QLatin1String("/light/link")) {
            api->logEvent(QStringLiteral("invalid_domain"), params);
        } else {
            params.insert(QStringLiteral("url"), path);
            api->logEvent(QStringLiteral("error_app_api"), params);
        }
        api->sendRemoteLog(QStringLiteral("api_error"),
            QJsonObject { { QStringLiteral("reason"), text }, { QStringLiteral("url"), path },
                { QStringLiteral("message"),
                    QStringLiteral("Error: API failed with url: ") + host + path } });
    }

    // For a time-out this holds type "TimeoutException" and code "9408". The outer map repeats the
    // text as "reason", which ApiException::text() puts before the arrow.
    const QJsonObject raw { { QStringLiteral("type"), type }, { QStringLiteral("text"), text },
        { QStringLiteral("code"), code } };
    return QJsonObject { { QStringLiteral("error"),
        QJsonObject { { QStringLiteral("raw"), raw }, { QStringLiteral("reason"), text },
            { QStringLiteral("message"), message }, { QStringLiteral("error_code"), code } } } };
}

void resetFirstTimeoutForTests()
{
    firstTimeoutSeen() = false;
}

QJsonObject replyDataOf(const QJsonObject &reply)
{
    // The key's presence decides, not its value: a null "error" also throws, with the fallback
    // message and no reason. A reply without "data" gives an empty object.
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    return reply.value(QStringLiteral("data")).toObject();
}
