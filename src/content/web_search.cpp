/*
 * Turns typed text into an address and decides what the in-app page does with an address. Typed
 * text is tried as a full URL, then as a host, and becomes a search if neither fits. Navigation is
 * decided by scheme, where the order of the tests matters because later ones assume that earlier
 * cases are gone.
 */
#include "content/web_search.h"

#include "api/config_consts.h"
#include "content/link_opener.h"
#include "core/app_log.h"
#include "core/locale_model.h"
#include "platform/builtin_config.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// A URI with a scheme, such as "mailto:" or "example.com:8080" (whose scheme
// is the domain).
bool hasScheme(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

} // namespace

const QString &defaultHostPattern()
{
    static const QString pattern = QStringLiteral(
        R"(^(?:(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}|(?:\d{1,3}\.){3}\d{1,3})(?::[0-9]{1,5})?(?:\/[^\s]*)?(?:\?[^\s]*)?(?:#[^\s]*)?$)");
    return pattern;
}

bool looksLikeHost(const QString &text)
{
    if (text.isEmpty())
        return false;
    QString pattern = ConfigConsts::contains(QStringLiteral("url_regex"))
        ? ConfigConsts::value(QStringLiteral("url_regex")).toString()
        : defaultHostPattern();
    // A setting that is present but empty turns host detection off; only an absent one brings in
    // the built-in pattern.
    if (pattern.isEmpty())
        return false;
    QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        // A broken remote pattern must not leave the user with nothing.
        debugLog(QStringLiteral("url_regex is not a valid pattern: ") + expression.errorString());
        expression = QRegularExpression(defaultHostPattern());
    }
    const QRegularExpressionMatch match = expression.match(text);
    // A remote pattern may lack anchors. One for "a.com" would find it in "see a.com" at position
    // 4, which must not count as a host.
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedLength() == text.size();
}

QString webSearchUrl(const QString &text)
{
    // One query value: "#", "&" and "+" are part of what was typed.
    return BuiltinConfig::text(QStringLiteral("web_search_url"))
        + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString urlForTypedText(const QString &text)
{
    if (hasScheme(text))
        return text;
    if (looksLikeHost(text)) {
        const QString url = QStringLiteral("https://") + text;
        if (hasScheme(url))
            return url;
    }
    return webSearchUrl(text);
}

QCoro::Task<bool> openUrlOrSearch(QString text)
{
    QCoro::Task<bool> open = openLink(urlForTypedText(text));
    co_return co_await std::move(open);
}

const QStringList &inAppWebSchemes()
{
    static const QStringList schemes
        = { QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("about") };
    return schemes;
}

bool needsExternalOpen(const QUrl &url)
{
    return !inAppWebSchemes().contains(url.scheme().toLower());
}

WebNavigation webNavigationFor(const QUrl &url)
{
    // Schemes that would read local files or run script in the page shown.
    static const QStringList refused = { QStringLiteral("file"), QStringLiteral("javascript"),
        QStringLiteral("data"), QStringLiteral("chrome"), QStringLiteral("blob"),
        QStringLiteral("filesystem"), QStringLiteral("view-source"), QStringLiteral("qrc") };
    // An empty scheme is in neither list, so without this test it would be handed outside.
    if (!url.isValid() || url.scheme().isEmpty())
        return WebNavigation::Refuse;
    const QString scheme = url.scheme().toLower();
    // Must precede the next test, because "about" counts as an in-app scheme but has no host.
    if (scheme == QLatin1String("about"))
        return url.path() == QLatin1String("blank") ? WebNavigation::Load : WebNavigation::Refuse;
    if (!needsExternalOpen(url))
        return url.host().isEmpty() ? WebNavigation::Refuse : WebNavigation::Load;
    // What is left, such as "mailto:", goes outside unless it is listed here.
    if (refused.contains(scheme))
        return WebNavigation::Refuse;
    return WebNavigation::OpenOutside;
}

QUrl urlForAddressEntry(const QString &text)
{
    return QUrl(urlForTypedText(text));
}

QString webSearchHint()
{
    return translatedFirst({ QStringLiteral("web_search_label"), QStringLiteral("search_label") });
}
