#include "api/http_transport.h"

#include "api/api_service.h"

#include "api/api_host_effects.h"
#include "api/http_exchange.h"
#include "api/reply_release.h"
#include "core/first_of.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QStringDecoder>
#include <QtConcurrent>

#include <atomic>
#include <cmath>

using namespace std::chrono_literals;

namespace {
std::atomic<int> g_workerDecodes { 0 };
std::atomic<int> g_textDecodes { 0 };
// A GET follows this many redirects, then takes the last answer as it is.
constexpr int kHttpMaxRedirects = 10;

QString where(const QUrl &url)
{
    return QStringLiteral(", uri=") + url.toString(QUrl::FullyEncoded);
}

const QString kData = QStringLiteral("data");
const QString kError = QStringLiteral("error");

QString bodyText(const QByteArray &bytes, const QByteArray &contentType)
{
    ++g_textDecodes;
    const QByteArray charset = contentTypeParameter(contentType, "charset");
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

struct DecodedBody
{
    std::optional<QJsonObject> map;
    QString text; // only when kept
};

DecodedBody decodeText(const QByteArray &body, const QByteArray &contentType, bool keepText, bool onWorker)
{
    DecodedBody out;
    QString text = bodyText(body, contentType);
    if (onWorker && text.size() > kInlineDecodeLimit && text.startsWith(QLatin1Char('{')))
        ++g_workerDecodes;
    out.map = decodeBody(text);
    if (keepText)
        out.text = std::move(text);
    return out;
}
} // namespace

// Large replies are turned into text and decoded on a worker. Its own
// coroutine, so the request loop awaits one plain task: this compiler
// mishandles a worker future awaited inside a branch of a larger coroutine.
QCoro::Task<std::optional<QJsonObject>> decodeReplyBody(
    QByteArray body, QByteArray contentType, QString *keptText)
{
    // No more bytes than the limit means no more characters either.
    if (body.size() <= kInlineDecodeLimit) {
        DecodedBody decoded = decodeText(body, contentType, keptText != nullptr, false);
        if (keptText)
            *keptText = std::move(decoded.text);
        co_return decoded.map;
    }
    QFuture<DecodedBody> future
        = QtConcurrent::run(&decodeText, body, contentType, keptText != nullptr, true);
    DecodedBody decoded = co_await future;
    // Freed on a worker as well, once the caller is done with it.
    if (decoded.map)
        ReplyRelease::instance().keep(*decoded.map);
    if (keptText)
        *keptText = std::move(decoded.text);
    co_return decoded.map;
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

QByteArray contentTypeParameter(QByteArrayView contentType, QByteArrayView name)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    const qsizetype n = contentType.size();
    qsizetype i = contentType.indexOf(';');
    while (i >= 0 && i < n) {
        ++i; // past the ";"
        while (i < n && isSpace(contentType[i]))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && contentType[i] != '=' && contentType[i] != ';')
            ++i;
        const QByteArray key = contentType.sliced(nameStart, i - nameStart).trimmed().toByteArray().toLower();
        QByteArray value;
        if (i < n && contentType[i] == '=') {
            ++i;
            if (i < n && contentType[i] == '"') {
                // A quoted string: "\" escapes the next character, a ";" inside is text.
                for (++i; i < n && contentType[i] != '"'; ++i) {
                    if (contentType[i] == '\\' && i + 1 < n)
                        ++i;
                    value += contentType[i];
                }
                if (i < n)
                    ++i; // the closing quote
                while (i < n && contentType[i] != ';')
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && contentType[i] != ';')
                    ++i;
                value = contentType.sliced(valueStart, i - valueStart).trimmed().toByteArray();
            }
        }
        // The first of a repeated parameter counts.
        if (key == name)
            return value;
    }
    return {};
}

namespace {
// An authority with its host in ACE form ("bücher.example:8" gives "xn--bcher-kva.example:8").
QByteArray wireAuthority(const QString &authority)
{
    QString host = authority;
    QString port;
    if (!authority.startsWith(QLatin1Char('['))) {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = authority.left(colon);
            port = authority.mid(colon);
        }
    }
    bool ascii = true;
    for (const QChar c : std::as_const(host))
        ascii = ascii && c.unicode() < 0x80;
    const QByteArray ace = ascii ? host.toLatin1() : QUrl::toAce(host);
    return (ace.isEmpty() ? QUrl::toPercentEncoding(host) : ace) + port.toLatin1();
}
} // namespace

WireTarget wireTargetOf(const QString &url)
{
    WireTarget out;
    qsizetype at = 0;
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd > 0) {
        out.scheme = url.left(schemeEnd).toLatin1();
        at = schemeEnd + 3;
        qsizetype end = at;
        while (end < url.size() && url[end] != QLatin1Char('/') && url[end] != QLatin1Char('?')
            && url[end] != QLatin1Char('#'))
            ++end;
        QString authority = url.mid(at, end - at);
        const qsizetype userEnd = authority.lastIndexOf(QLatin1Char('@'));
        if (userEnd >= 0)
            authority.remove(0, userEnd + 1);
        out.authority = wireAuthority(authority);
        at = end;
    }
    QString target = url.mid(at);
    const qsizetype fragment = target.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        target.truncate(fragment);
    if (!target.startsWith(QLatin1Char('/')))
        target.prepend(QLatin1Char('/'));
    // Escapes already in the text stay as written; every other byte outside
    // the URI characters is percent-encoded from UTF-8.
    out.target = encodeFullUri(target).toLatin1();
    return out;
}

QCoro::Task<QJsonObject> ApiService::awaitResponse(OutgoingHttpRequest request, QString encodedUrl,
    int retries, std::chrono::milliseconds timeout, QString base, bool useExplicitHost, bool keepBodyText)
{
    QPointer<ApiService> self(this);
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&]() {
        return std::max<std::chrono::milliseconds>(0ms, timeout - std::chrono::milliseconds(clock.elapsed()));
    };
    const auto endedFailure = [] { return ApiFailure::httpClient(QStringLiteral("The service ended")); };
    const auto timedOut = [&]() {
        return ApiFailure::timeout(QStringLiteral("Request timed out after ")
            + QString::number(timeout.count()) + QStringLiteral(" ms"));
    };
    // Through a proxy a plain request names its whole URL.
    const auto aimed = [](OutgoingHttpRequest outgoing, const WireTarget &wire) {
        outgoing.hostHeader = wire.authority;
        outgoing.target = wire.target;
        if (outgoing.proxy.type() == QNetworkProxy::HttpProxy
            && outgoing.url.scheme().toLower() == QLatin1String("http"))
            outgoing.target = wire.scheme + "://" + wire.authority + wire.target;
        return outgoing;
    };
    request = aimed(std::move(request), wireTargetOf(encodedUrl));

    std::exception_ptr failure;
    try {
        int redirects = 0;
        for (int attempt = 0;;) {
            // The service ending ends the wait at once, with a failure: no
            // event loop runs after it, and the frame must not stay suspended.
            if (m_ending)
                throw endedFailure();
            const std::shared_ptr<FirstOf> ended = FirstOf::until(this, &ApiService::ending);
            // A fresh connection per attempt, and the exchange never sends
            // twice. The wait resumes from the event loop, never inside the
            // exchange's own signals, so it is deleted at once.
            auto exchange = std::make_unique<HttpExchange>(request);
            QObject::connect(exchange.get(), &HttpExchange::finished, [w = ended.get()] { w->fire(); });
            exchange->start(remaining(), timedOut());
            if (!exchange->isFinished())
                co_await FirstOf::Awaiter { ended.get() };
            if (m_ending)
                throw endedFailure();
            if (exchange->failure())
                throw *exchange->failure();
            HttpResponse reply = *exchange->response();
            exchange.reset();

            const int status = reply.status;
            if (status == 503 && attempt < retries) {
                const auto delay = std::chrono::milliseconds(
                    static_cast<qint64>(m_retryBaseDelay.count() * std::pow(1.5, attempt)));
                const bool last = delay >= remaining();
                const std::shared_ptr<FirstOf> paused = FirstOf::until(this, &ApiService::ending);
                paused->fireAfter(last ? remaining() : delay);
                co_await FirstOf::Awaiter { paused.get() };
                if (m_ending)
                    throw endedFailure();
                if (last)
                    throw timedOut();
                ++attempt;
                continue;
            }
            // Pages read by GET may move; an API POST is never re-sent elsewhere.
            // A move that is not followed is a failure, never an empty success.
            const QByteArray location = reply.header("location");
            if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
                && !location.isEmpty()) {
                const auto refused = [&](const QString &why) {
                    return ApiFailure::httpClient(
                        QStringLiteral("Redirect not followed: ") + why + where(request.url));
                };
                if (request.verb != "GET")
                    throw refused(QStringLiteral("a ") + QString::fromLatin1(request.verb)
                        + QStringLiteral(" is never sent elsewhere"));
                if (redirects >= kHttpMaxRedirects)
                    throw refused(QStringLiteral("more than %1 redirects").arg(kHttpMaxRedirects));
                const QUrl next = request.url.resolved(QUrl::fromEncoded(location));
                const QString scheme = next.scheme().toLower();
                if (!next.isValid() || next.host().isEmpty())
                    throw refused(QStringLiteral("invalid location"));
                if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                    throw refused(QStringLiteral("unsupported scheme"));
                // Never from TLS down to plain text.
                if (request.url.scheme().toLower() == QLatin1String("https")
                    && scheme == QLatin1String("http"))
                    throw refused(QStringLiteral("from https to http"));
                ++redirects;
                request.url = next;
                request = aimed(std::move(request), wireTargetOf(next.toString(QUrl::FullyEncoded)));
                continue;
            }

            QJsonObject headers;
            for (const auto &[name, value] : std::as_const(reply.headers))
                headers.insert(QString::fromLatin1(name).toLower(), QString::fromLatin1(reply.header(name)));
            const QJsonObject response { { QStringLiteral("status"), status },
                { QStringLiteral("reason"), QString::fromLatin1(reply.reason) },
                { QStringLiteral("headers"), headers } };
            const QByteArray contentType = reply.header("content-type");
            QString keptText;
            QCoro::Task<std::optional<QJsonObject>> decoding
                = decodeReplyBody(std::move(reply.body), contentType, keepBodyText ? &keptText : nullptr);
            const std::optional<QJsonObject> decoded = co_await std::move(decoding);
            if (!self)
                co_return QJsonObject {};
            QJsonObject handled = handleResponse(decoded, base, useExplicitHost, response);
            if (keepBodyText && !handled.contains(QStringLiteral("error")))
                handled.insert(kApiBodyTextKey, keptText);
            co_return handled;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reported for the address that failed: after a redirect the failure
    // names that one, and the report must strip it (query and all).
    co_return errorToMap(self ? self.data() : nullptr, failure, request.url);
}

int httpWorkerDecodeCount()
{
    return g_workerDecodes.load();
}

int httpBodyTextDecodeCount()
{
    return g_textDecodes.load();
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
