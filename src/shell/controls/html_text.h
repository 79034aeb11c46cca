#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

class BrandTheme;

// Server HTML prepared for Qt's rich-text renderer: the utility classes of
// remote texts become a style sheet, and what that renderer cannot style is
// rewritten first (hidden blocks dropped, alerts as one-cell tables, network
// images named through the image cache, unknown image sources dropped). The
// rewrite is no guard: HtmlDocument decides what is loaded.
class HtmlText
{
public:
    // Style overrides: selector -> {css property: value}; "body" is merged
    // into the built-in body, other selectors replace the built-in entry.
    static QString styleSheet(const BrandTheme &theme, const QVariantMap &overrides = {});
    // The overrides a view passes on: `bodyStyle` laid over the "body" entry
    // of `styleOverrides`, its properties winning.
    static QVariantMap mergeOverrides(const QVariantMap &styleOverrides, const QVariantMap &bodyStyle);
    static QString rewrite(const QString &html, const BrandTheme &theme);
    // The whole document: style sheet plus rewritten body.
    static QString prepare(const QString &html, const BrandTheme &theme, const QVariantMap &overrides = {});
    // Whether a tapped link is handed to the link opener.
    static bool isOpenableLink(const QUrl &url);
    // Source for a network image, through the image cache.
    static QString cachedImageSource(const QString &src);
};
