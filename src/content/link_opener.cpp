#include "content/link_opener.h"

#include "api/api_host_state.h"
#include "api/api_service.h"
#include "api/remote_config.h"
#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"

#include <QSet>

#include <exception>

namespace {

QString hostOf(const QString &address)
{
    if (address.isEmpty())
        return {};
    QUrl url(address);
    if (url.host().isEmpty())
        url = QUrl(QStringLiteral("https://") + address);
    return url.host().toLower();
}

// The hosts that may receive the session token.
QSet<QString> trustedTokenHosts()
{
    QSet<QString> hosts;
    auto add = [&hosts](const QString &address) {
        const QString host = hostOf(address);
        if (!host.isEmpty())
            hosts.insert(host);
    };
    add(currentApiHost());
    for (const QString &host : activeHosts())
        add(host);
    for (const QString &host : savedHosts())
        add(host);
    add(RemoteConfig::officialWebDomain());
    return hosts;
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
    const QUrl url = parseLink(shown);
    if (url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()
        || !trustedTokenHosts().contains(url.host().toLower()))
        return shown;
    return fillPlaceholders(link, extras, PlaceholderUse::Link);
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
        co_await launchExternalLink(text, options);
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
