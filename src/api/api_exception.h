#pragma once

#include "platform/traced_exception.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

class ApiService;

// A failure on the way to an API server, by the kind that picks its error code.
class ApiFailure : public TracedException
{
public:
    enum class Kind {
        HttpClient, // refused, reset, unknown host, ... ("7400"; "7408" when it says "timed out")
        Timeout, // the request's own time limit ran out ("9408")
        Tls, // handshake or certificate failure ("9502")
        Format, // the request could not be built ("error_9500")
        Other, // anything else, "Host changed" included ("9500")
    };

    ApiFailure(Kind kind, QString message, QString typeName,
        std::source_location where = std::source_location::current());

    Kind kind() const { return m_kind; }
    const QString &typeName() const { return m_typeName; }

    // An expired server certificate (drops the legacy-certificate flag).
    bool certificateExpired() const { return m_certificateExpired; }
    void setCertificateExpired(bool expired) { m_certificateExpired = expired; }

    static ApiFailure httpClient(
        const QString &message, std::source_location where = std::source_location::current());
    static ApiFailure timeout(
        const QString &message, std::source_location where = std::source_location::current());
    static ApiFailure tls(
        const QString &message, std::source_location where = std::source_location::current());
    static ApiFailure format(
        const QString &message, std::source_location where = std::source_location::current());
    static ApiFailure hostChanged(std::source_location where = std::source_location::current());

private:
    Kind m_kind;
    QString m_typeName;
    bool m_certificateExpired = false;
};

// What every endpoint function raises for an error reply. message() is the
// (translated) text dialogs show.
class ApiException : public TracedException
{
public:
    explicit ApiException(
        const QJsonObject &errorMap, std::source_location where = std::source_location::current());

    const QJsonObject &errorMap() const { return m_errorMap; }
    const std::optional<QString> &reason() const { return m_reason; }
    // "ApiException: [reason -> ]message"
    QString text() const;

private:
    QJsonObject m_errorMap;
    std::optional<QString> m_reason;
};

// The "data" map of a reply; a reply with "error" raises its ApiException.
QJsonObject replyDataOf(const QJsonObject &reply);

// The error code of a caught failure, without prefix ("7400", "9408", "6004", ...).
QString errorCodeOf(const std::exception_ptr &error);
// Run-time type name reported for a failure.
QString errorTypeNameOf(const std::exception_ptr &error);

// {"error": {"raw", "reason", "message", "error_code"}} for a caught failure of a
// request to `uri`; logs the analytics event and hands the remote log its entry.
// "raw" describes the failure as {"type", "text", "code"}.
QJsonObject errorToMap(ApiService *api, const std::exception_ptr &error, const QUrl &uri);

// Host text of a URL for reports: scheme://host[:port], the port left out for 443, 80 and 0.
QString reportHostOf(const QUrl &uri);
// The URL's path, plus "?cmd=<value>" when its query has "cmd"; nothing else of the query.
QString reportPathOf(const QUrl &uri);
// The failure text with the URL and host taken out, for analytics.
QString reportReasonOf(const QString &text, const QUrl &uri, bool isProgramError);

// Tests: forget that a request time-out was already seen in this process.
void resetFirstTimeoutForTests();
