#include "content/link_opener.h"

#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/remote_config.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"

#include <QList>

#include <exception>
#include <optional>

namespace {

struct TokenOrigin
{
    QString host;
    int port = 443;
    bool operator==(const TokenOrigin &other) const { return host == other.host && port == other.port; }
};

// The host and the port that the token may go to for one configured
// address. A bare name or an address without a port is the web site on the
// https port; an address with a port allows that port only. A TCP host names
// a service of its own, not a web site.
std::optional<TokenOrigin> tokenOrigin(const QString &address)
{
    if (address.isEmpty())
        return std::nullopt;
    QUrl url(address);
    if (url.host().isEmpty())
        url = QUrl(QStringLiteral("https://") + address);
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return TokenOrigin { url.host().toLower(), url.port(443) };
}

// The places that may receive the session token.
QList<TokenOrigin> trustedTokenOrigins()
{
    QList<TokenOrigin> origins;
    auto add = [&origins](const QString &address) {
        if (const auto origin = tokenOrigin(address); origin && !origins.contains(*origin))
            origins << *origin;
    };
    add(currentApiHost());
    for (const QString &host : activeHosts())
        add(host);
    for (const QString &host : savedHosts())
        add(host);
    add(RemoteConfig::officialWebDomain());
    return origins;
}

QUrl parseLink(const QString &text)
{
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

} // namespace

QString fillLinkPlaceholders(const QString &link, const QVariantMap &extras)
{
    const QString shown = fillPlaceholders(link, extras);
    if (!link.contains(QLatin1String("{{token}}")))
        return shown;
    // Decided on the link as it will be opened: a placeholder written into
    // the host part must not carry the token to another place, and the
    // filled value must not move the link from where the shown text points.
    const QString filled = fillPlaceholders(link, extras, PlaceholderUse::Link);
    const QUrl before = parseLink(shown);
    const QUrl after = parseLink(filled);
    if (!after.isValid() || after.scheme().toLower() != QLatin1String("https") || after.host().isEmpty()
        || !after.userInfo().isEmpty() || after.host() != before.host() || after.port() != before.port())
        return shown;
    if (!trustedTokenOrigins().contains(TokenOrigin { after.host().toLower(), after.port(443) }))
        return shown;
    return filled;
}

QString linkAnalyticsUrl(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + portSuffix(url) + url.path();
}

QCoro::Task<bool> canOpenLink(std::optional<QString> link, bool placeholdersFilled)
{
    try {
        if (!link)
            co_return false;
        const QString text = placeholdersFilled ? *link : fillLinkPlaceholders(*link);
        if (text.trimmed().isEmpty())
            co_return false;
        const QUrl url = parseLink(text);
        if (!url.isValid())
            co_return false;
        co_return co_await UrlLauncher::instance().canLaunch(url);
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<bool> launchExternalLink(std::optional<QString> link, LinkOptions options)
{
    try {
        if (!link)
            co_return false;
        const QString text = options.placeholdersFilled ? *link : fillLinkPlaceholders(*link);
        if (text.trimmed().isEmpty())
            co_return false;
        const QUrl url = parseLink(text);
        if (!url.isValid())
            co_return false;
        const bool launched = UrlLauncher::instance().launch(url);
        const QString event = options.type.value_or(QStringLiteral("launch_url"));
        if (!event.isEmpty()) {
            if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>()) {
                QVariantMap parameters { { QStringLiteral("url"), linkAnalyticsUrl(url) } };
                for (auto it = options.extraParams.cbegin(); it != options.extraParams.cend(); ++it)
                    parameters.insert(it.key(), it.value());
                analytics->logEvent(event, parameters);
            }
        }
        co_return launched;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<bool> openLink(std::optional<QString> link, LinkOptions options)
{
    if (!link || link->isEmpty())
        co_return false;
    QString text = options.placeholdersFilled ? *link : fillLinkPlaceholders(*link);
    options.placeholdersFilled = true;
    // A context that went away meanwhile opens nothing in the app.
    const bool ownContext = !options.context.isNull();
    if (co_await canOpenLink(text, true)) {
        const std::shared_ptr<std::optional<bool>> answer = options.launcherAnswer;
        const bool launched = co_await launchExternalLink(text, options);
        if (answer)
            *answer = launched;
        co_return true;
    }
    if (text.isEmpty())
        co_return false;
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    if (ownContext && !options.context)
        co_return false;
    try {
        ServiceRegistry::instance().get<InAppRoutes>().open(options.context, text);
    } catch (...) {
        GuardedZone::report(std::current_exception());
    }
    co_return false;
}
