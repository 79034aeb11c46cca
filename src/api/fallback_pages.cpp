/*
 * Reads host lists embedded in web pages and starts probes for the hosts it finds. A page's text
 * passes through blocksOf, cleanBlock and decryption, and hostsOfPage splits the result at "|".
 * fetchNeedleHosts starts one coroutine per URL; these share the set of tried hosts and the list
 * of pending probes, so a host found on two pages is handed on once. tryReadNeedlePage turns a
 * page's failure into an empty list, so it does not stop the others.
 */
#include "api/fallback_pages.h"

#include "api/api_exception.h"
#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/html_text_content.h"
#include "core/aes_cipher.h"
#include "core/app_log.h"
#include "core/helpers.h"
#include "platform/traced_exception.h"

#include <memory>

#include <QRegularExpression>

const QString &FallbackPages::openingMarker()
{
    static const QString marker = QStringLiteral("a29ydm5lZWRsZQ");
    return marker;
}

const QString &FallbackPages::closingMarker()
{
    static const QString marker = QStringLiteral("L2tvcnZuZWVkbGU");
    return marker;
}

QStringList FallbackPages::blocksOf(const QString &page)
{
    // The lazy match ends a block at the nearest closing marker, so two blocks are not merged into
    // one. The dot must match line breaks because a block may span lines. The markers hold only
    // letters and digits and need no escaping.
    static const QRegularExpression block(
        openingMarker() + QStringLiteral("(?<needle>.*?)") + closingMarker(),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList blocks;
    auto it = block.globalMatch(page);
    while (it.hasNext())
        blocks << it.next().captured(QStringLiteral("needle"));
    return blocks;
}

QString FallbackPages::cleanBlock(const QString &raw)
{
    // The order of the steps matters. References are decoded first because one may spell part of
    // an escape, and escapes go before the filter, which would drop the backslash and keep "u002B"
    // as five stray characters.
    const QString text = htmlTextContent(raw);

    static const QRegularExpression escape(QStringLiteral("\\\\u([0-9A-Fa-f]{4})"));
    QString unescaped;
    qsizetype last = 0;
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        unescaped += QStringView(text).mid(last, match.capturedStart() - last);
        bool ok = false;
        const uint code = match.captured(1).toUInt(&ok, 16);
        if (ok && !QChar::isSurrogate(code))
            unescaped += QChar(char16_t(code));
        last = match.capturedEnd();
    }
    unescaped += QStringView(text).mid(last);

    QString cleaned;
    cleaned.reserve(unescaped.size());
    for (const QChar c : std::as_const(unescaped)) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            cleaned += c;
    }
    return cleaned;
}

QStringList FallbackPages::hostsOfPage(const QString &page)
{
    QStringList hosts;
    QSet<QString> seen;
    for (const QString &raw : blocksOf(page)) {
        const QString plain = secureDecrypt(cleanBlock(raw), AesCipher::Padding::None);
        // An undecryptable block gives "", which must not become a host.
        for (const QString &host : plain.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            // "a|b||a" adds a and b: SkipEmptyParts removes the gap, the set removes the repeat,
            // and the list keeps the order.
            if (!seen.contains(host)) {
                seen.insert(host);
                hosts << host;
            }
        }
    }
    return hosts;
}

QCoro::Task<QStringList> FallbackPages::readNeedlePage(
    ApiService &api, QString url, std::optional<std::chrono::milliseconds> timeout)
{
    ApiGetOptions options;
    options.host = url;
    options.timeout = timeout;
    QCoro::Task<QJsonObject> get = api.get(url, false, false, true, options);
    const QJsonObject reply = co_await std::move(get);
    // A failure can arrive inside the reply; raising it gives callers one failure path.
    if (reply.contains(QStringLiteral("error")))
        throw ApiException(reply.value(QStringLiteral("error")).toObject());
    // A page that happens to be JSON still counts by its text.
    co_return hostsOfPage(jsonText(reply.value(QStringLiteral("data"))));
}

QCoro::Task<QStringList> FallbackPages::tryReadNeedlePage(
    QString url, std::optional<std::chrono::milliseconds> timeout)
{
    const auto limit = ServerDiscovery::probeTimeout(timeout);
    try {
        QCoro::Task<QStringList> read = readNeedlePage(ApiService::instance(), url, limit);
        co_return co_await std::move(read);
    } catch (...) {
        debugLog(QStringLiteral("Fallback page ") + url + QStringLiteral(" unread: ")
            + TracedException::textOf(std::current_exception()));
        co_return QStringList {};
    }
}

QCoro::Task<PendingProbes> FallbackPages::fetchNeedleHosts(QStringList urls, std::function<void()> onFound,
    bool pinned, QSet<QString> triedHosts, std::optional<std::chrono::milliseconds> timeout)
{
    struct Shared
    {
        QSet<QString> tried;
        PendingProbes probes;
    };
    auto shared = std::make_shared<Shared>();
    shared->tried = std::move(triedHosts);

    // Each page probes its own hosts the moment it arrives.
    auto readAndProbe = [](std::shared_ptr<Shared> shared, QString url, std::function<void()> onFound,
                            bool pinned, std::optional<std::chrono::milliseconds> timeout) -> QCoro::Task<> {
        // The lambda captures nothing: its by-value parameters are copied into the coroutine frame
        // and stay valid across this await, while captures would live in the lambda object.
        QCoro::Task<QStringList> read = tryReadNeedlePage(url, timeout);
        const QStringList hosts = co_await std::move(read);
        QStringList fresh;
        for (const QString &host : hosts) {
            // The cap counts untried hosts only: of 40 hosts with 10 already tried, the other 30
            // all pass.
            if (fresh.size() >= kMaxProbedHostsPerPage)
                break;
            if (!shared->tried.contains(host))
                fresh << host;
        }
        // The context may have become ready while the page was loading, and then no more probes
        // are started.
        if (fresh.isEmpty() || appContextReady())
            co_return;
        QSet<QString> active(activeHosts().cbegin(), activeHosts().cend());
        for (const QString &host : fresh) {
            // Marked before probing, with no suspension since the check above, so a page that
            // resumes later skips these hosts.
            shared->tried.insert(host);
            if (!active.contains(host)) {
                active.insert(host);
                activeHosts().append(host);
            }
        }
        PendingProbes started = ServerDiscovery::probeHosts(onFound, pinned, fresh, false, timeout);
        for (auto &probe : started)
            shared->probes.push_back(std::move(probe));
    };

    // All pages are started before the first is awaited. QCoro tasks run at once up to their first
    // suspension, so the requests overlap and the wait is about that of the slowest page.
    std::vector<QCoro::Task<>> pages;
    for (const QString &url : urls)
        pages.push_back(readAndProbe(shared, url, onFound, pinned, timeout));
    for (auto &page : pages)
        co_await std::move(page);
    co_return std::move(shared->probes);
}
