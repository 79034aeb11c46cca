#include "api/http_transport.h"

#include "api/api_service.h"

#include "api/api_host_effects.h"
#include "api/reply_release.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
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
} // namespace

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
    // Freed on a worker as well, once the caller is done with it.
    if (decoded)
        ReplyRelease::instance().keep(*decoded);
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
