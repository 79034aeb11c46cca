/*
 * Gives QML access to the HtmlText functions, adding the current theme and the link launcher,
 * which those functions do not look up themselves.
 */
#include "shell/controls/html_text_support.h"

#include "core/helpers.h"
#include "platform/url_launcher.h"
#include "shell/controls/html_text.h"
#include "shell/controls/network_image_provider.h"
#include "shell/theme/brand_theme.h"

HtmlTextSupport *HtmlTextSupport::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    addNetworkImageProviders(qmlEngine);
    return new HtmlTextSupport(nullptr);
}

QString HtmlTextSupport::prepare(
    const QString &html, const QVariantMap &overrides, const QVariantMap &bodyStyle) const
{
    // The theme is read at each call, so text prepared earlier keeps its old colours until
    // prepared again.
    return HtmlText::prepare(html, *currentTheme(), HtmlText::mergeOverrides(overrides, bodyStyle));
}

bool HtmlTextSupport::looksLikeHtml(const QString &text) const
{
    // Without the leading "::" this method would call itself.
    return ::looksLikeHtml(text);
}

bool HtmlTextSupport::openLink(const QString &link) const
{
    const QUrl url(link.trimmed());
    if (link.trimmed().isEmpty() || !HtmlText::isOpenableLink(url))
        return false;
    return UrlLauncher::instance().launch(url);
}
