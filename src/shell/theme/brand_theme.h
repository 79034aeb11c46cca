#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>

struct ThemeData;

// A solid border side.
struct BorderSide
{
    qreal width = 0;
    QColor color;
};

// The brand's error illustration: a picture (a path template of the themed
// assets) tinted and sized as given, with the error badge as its
// placeholder; or, with no picture, the badge alone.
struct ErrorImageLook
{
    QString picture;
    QColor tint;
    qreal size = 0;
};

// The look of one brand. The two brands differ in colours, shapes, the page
// background and a few views; everything that differs by brand is asked of
// the current theme instead of testing the app id again.
class BrandTheme
{
public:
    virtual ~BrandTheme() = default;

    virtual QColor accentColor() const = 0;
    virtual QColor textColor() const = 0;
    virtual QColor backgroundColor() const = 0;
    // Resource path of the cover image behind every page; empty when the
    // brand paints a plain colour.
    virtual QString backgroundImage() const = 0;
    // Folder of the themed images under assets/images/themes/.
    virtual QString folder() const = 0;
    // Corner radius of buttons; negative means fully rounded ends.
    virtual qreal buttonRadius() const = 0;
    // Blocks above the home page content and the top-sites panel, by name
    // ("noticeBar", "cardRow", "searchBar", "bookmarks"), after the remote
    // switches.
    virtual QStringList homeHeaderSections() const = 0;
    virtual QStringList topSitesHeaderSections() const = 0;
    virtual ErrorImageLook errorImage() const = 0;

    bool isSibling() const;

    // The theme for the app id built in (or set at run time).
    static std::shared_ptr<const BrandTheme> pick();
    static std::shared_ptr<const BrandTheme> pick(const QString &appId);
    static ThemeData themeData(const BrandTheme &theme);
};

// The process-wide theme: picked at first use, replaced by resetBrandTheme().
std::shared_ptr<const BrandTheme> currentTheme();
std::shared_ptr<const BrandTheme> resetBrandTheme();

// The green hairline of the main brand's outlined shapes, whatever the brand.
BorderSide accentBorderSide(const BrandTheme &theme);

// The app id that picks the brand.
QString brandAppId();
// The family every text of the brand is set in.
QString brandFontFamily();

// A remote on/off switch that counts as on while the key is missing.
bool brandSwitchOn(const QString &key);

// Colours of the application theme, one value per row of the brand table.
struct ThemeData
{
    QString fontFamily;
    QColor bodyColor;
    QColor primary;
    QColor onPrimary;
    QColor primaryLight;
    QColor primaryDark;
    QColor focusColor;
    QColor iconButtonForeground;
    QColor iconButtonOverlay;
    QColor elevatedIconColor;
    QColor elevatedIconFocusedColor;
    QColor dialogBackground;
    qreal dialogRadius = 12;
    QColor cardColor;
    QColor switchThumb;
    QColor switchTrack;
    QColor switchTrackOutline;
    QColor expansionBackground;
    QColor expansionExpandedColor;
    QColor expansionCollapsedColor;
    QColor tabIndicator;
    qreal tabIndicatorWidth = 4;
    QColor tabLabelColor;
    qreal tabLabelSize = 16;
    QColor listTileTextColor;
    qreal listTileTitleSize = 16;
    bool darkControls = false;
};
