/*
 * Gives QML the look of the current brand. The brand getters ask currentTheme() anew on each read
 * and keep no copy, so a brand switch needs nothing but a signal: resetBrandTheme() swaps the
 * shared theme, then notifyAll() emits changed() on the live instances and on BrandThemeChanges.
 * Some values come straight from the brand object, others from the table that
 * BrandTheme::themeData() derives from it. Asset source and language change apart from the brand
 * and have their own signal. For QML, create() prepares the engine and the application font before
 * it builds the object.
 */
#include "shell/theme/app_theme.h"

#include "core/app_values.h"
#include "shell/controls/network_image_provider.h"
#include "shell/theme/app_fonts.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/brand_theme_changes.h"
#include "shell/theme/button_style.h"
#include "shell/theme/material_glyphs.h"
#include "shell/theme/plan_icon_look.h"
#include "shell/theme/start_picture.h"
#include "shell/theme/themed_assets.h"
#include "shell/theme/tinted_image_provider.h"

#include <QFont>
#include <QGuiApplication>
#include <QList>
#include <QPointer>

namespace {
// Built at first use, so it does not depend on the order of static initialisation. There is no
// lock: create, destroy and notify themes on one thread.
QList<QPointer<AppTheme>> &instances()
{
    static QList<QPointer<AppTheme>> list;
    return list;
}
} // namespace

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
{
    // The returned future is dropped, so construction does not wait for the fonts to be
    // registered.
    installAppFonts();
    instances() << this;
    // Source and language alter image paths but no colour or shape, so they are passed on through
    // assetValuesChanged and leave the bindings on changed() alone.
    connect(&AppValueSignals::instance(), &AppValueSignals::installSourceChanged, this,
        &AppTheme::assetValuesChanged);
    connect(&AppValueSignals::instance(), &AppValueSignals::currentLanguageChanged, this,
        &AppTheme::assetValuesChanged);
}

AppTheme *AppTheme::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // The lookup keeps a second call for the same engine from replacing a provider already in use.
    // The engine owns what is added here. A null engine skips this step.
    if (qmlEngine && !qmlEngine->imageProvider(QStringLiteral("tinted")))
        qmlEngine->addImageProvider(QStringLiteral("tinted"), new TintedImageProvider);
    if (qmlEngine && !qmlEngine->imageProvider(QStringLiteral("startpicture")))
        qmlEngine->addImageProvider(QStringLiteral("startpicture"), new StartPictureProvider);
    // Every view that shows a remote picture (posters among them) reads the
    // theme, so the pictures never wait for a view with markup to come first.
    addNetworkImageProviders(qmlEngine);
    // Plain texts take the application font, not the window's: make it the
    // brand's before the first page is built.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::font().family() != brandFontFamily()) {
        // Starts from a copy of the present font so that only the family changes and size and
        // weight stay. The cast above keeps this from running without a GUI application.
        QFont font = QGuiApplication::font();
        font.setFamily(brandFontFamily());
        QGuiApplication::setFont(font);
    }
    // No parent is set because the QML engine takes ownership of the singleton its factory
    // returns.
    return new AppTheme(nullptr);
}

AppTheme::~AppTheme()
{
    // The QPointer still equals this here; it is cleared only later, in the QObject destructor.
    // Without this line a null entry would stay in the list for each destroyed theme.
    instances().removeAll(this);
}

void AppTheme::notifyAll()
{
    // Walks a copy, since a slot may create or destroy a theme and so change the shared list. A
    // theme deleted midway turns null in the copy too, hence the test in the loop.
    const auto list = instances();
    for (const auto &theme : list) {
        if (theme)
            Q_EMIT theme->changed();
    }
    // C++ listeners hear of the switch after the QML instances. It is emitted even when no
    // AppTheme exists.
    Q_EMIT BrandThemeChanges::instance().changed();
}

bool AppTheme::isSibling() const
{
    return currentTheme()->isSibling();
}
QString AppTheme::folder() const
{
    return currentTheme()->folder();
}
QColor AppTheme::accentColor() const
{
    return currentTheme()->accentColor();
}
QColor AppTheme::textColor() const
{
    return currentTheme()->textColor();
}
QColor AppTheme::backgroundColor() const
{
    return currentTheme()->backgroundColor();
}

QUrl AppTheme::backgroundImage() const
{
    const QString path = currentTheme()->backgroundImage();
    // An empty path must stay an empty URL: with the prefix it would become "qrc:/", which no
    // longer tests as empty. A path "a/b.png" becomes "qrc:/a/b.png".
    return path.isEmpty() ? QUrl() : QUrl(QStringLiteral("qrc:/") + path);
}

// Builds the whole colour table to read one field, as the getters below do; the result is always
// derived from the theme of the moment.
QColor AppTheme::primaryColor() const
{
    return BrandTheme::themeData(*currentTheme()).primary;
}
QColor AppTheme::onPrimaryColor() const
{
    return BrandTheme::themeData(*currentTheme()).onPrimary;
}
QColor AppTheme::primaryLightColor() const
{
    return BrandTheme::themeData(*currentTheme()).primaryLight;
}
QColor AppTheme::primaryDarkColor() const
{
    return BrandTheme::themeData(*currentTheme()).primaryDark;
}
QColor AppTheme::focusColor() const
{
    return BrandTheme::themeData(*currentTheme()).focusColor;
}
QColor AppTheme::cardColor() const
{
    return BrandTheme::themeData(*currentTheme()).cardColor;
}

// fromRgba() keeps the alpha byte: 0x1F is 31/255, about 12% black, and 0x14 is 20/255, about 8%
// white.
QColor AppTheme::cardEdgeColor() const
{
    // Dark on the sibling brand's white cards, light on the main brand's.
    return QColor::fromRgba(isSibling() ? 0x1F000000 : 0x14FFFFFF);
}

QColor AppTheme::errorTextColor() const
{
    // Red 800 on light pages, red 200 on the dark ones.
    return QColor::fromRgba(isSibling() ? 0xFFC62828 : 0xFFEF9A9A);
}

QColor AppTheme::menuTitleColor() const
{
    // Menu rows are the list tiles of the program.
    return listTileTextColor();
}
// The table leaves dialogRadius at its member default of 12 for both brands, which is what lets
// the property be CONSTANT.
qreal AppTheme::listTileRadius() const
{
    return BrandTheme::themeData(*currentTheme()).dialogRadius;
}
QColor AppTheme::listTileTextColor() const
{
    return BrandTheme::themeData(*currentTheme()).listTileTextColor;
}
QColor AppTheme::menuSecondaryColor() const
{
    // Alpha 0x8A is 138/255, so about 54% black or white over whatever lies beneath.
    return QColor::fromRgba(isSibling() ? 0x8A000000 : 0x8AFFFFFF);
}
QColor AppTheme::planIconColor() const
{
    return accentColor();
}
QString AppTheme::errorImagePath() const
{
    return currentTheme()->errorImage().picture;
}
QColor AppTheme::errorImageTint() const
{
    const QColor tint = currentTheme()->errorImage().tint;
    // A brand that sets no tint leaves the colour invalid; it goes out as transparent so that QML
    // receives a valid colour.
    return tint.isValid() ? tint : QColor(Qt::transparent);
}
qreal AppTheme::errorImageSize() const
{
    return currentTheme()->errorImage().size;
}
qreal AppTheme::buttonRadius() const
{
    return currentTheme()->buttonRadius();
}
qreal AppTheme::dialogRadius() const
{
    // Takes no theme, so the value holds across a brand switch and the property can be CONSTANT.
    return dialogShapeRadius();
}
bool AppTheme::darkControls() const
{
    return BrandTheme::themeData(*currentTheme()).darkControls;
}
QString AppTheme::fontFamily() const
{
    return brandFontFamily();
}
QString AppTheme::iconFamily() const
{
    return materialIconFamily();
}
QStringList AppTheme::homeHeaderSections() const
{
    return currentTheme()->homeHeaderSections();
}
QStringList AppTheme::topSitesHeaderSections() const
{
    return currentTheme()->topSitesHeaderSections();
}

// The keys are the names QML looks up, so a renamed key breaks views without a compile error.
// primaryLight, primaryDark and darkControls are left out here and reach QML through their own
// properties.
QVariantMap AppTheme::themeData() const
{
    const ThemeData d = BrandTheme::themeData(*currentTheme());
    return {
        { QStringLiteral("fontFamily"), d.fontFamily },
        { QStringLiteral("bodyColor"), d.bodyColor },
        { QStringLiteral("primary"), d.primary },
        { QStringLiteral("onPrimary"), d.onPrimary },
        { QStringLiteral("focusColor"), d.focusColor },
        { QStringLiteral("iconButtonForeground"), d.iconButtonForeground },
        { QStringLiteral("iconButtonOverlay"), d.iconButtonOverlay },
        { QStringLiteral("elevatedIconColor"), d.elevatedIconColor },
        { QStringLiteral("elevatedIconFocusedColor"), d.elevatedIconFocusedColor },
        { QStringLiteral("dialogBackground"), d.dialogBackground },
        { QStringLiteral("dialogRadius"), d.dialogRadius },
        { QStringLiteral("cardColor"), d.cardColor },
        { QStringLiteral("switchThumb"), d.switchThumb },
        { QStringLiteral("switchTrack"), d.switchTrack },
        { QStringLiteral("switchTrackOutline"), d.switchTrackOutline },
        { QStringLiteral("expansionBackground"), d.expansionBackground },
        { QStringLiteral("expansionExpandedColor"), d.expansionExpandedColor },
        { QStringLiteral("expansionCollapsedColor"), d.expansionCollapsedColor },
        { QStringLiteral("tabIndicator"), d.tabIndicator },
        { QStringLiteral("tabIndicatorWidth"), d.tabIndicatorWidth },
        { QStringLiteral("tabLabelColor"), d.tabLabelColor },
        { QStringLiteral("tabLabelSize"), d.tabLabelSize },
        { QStringLiteral("listTileTextColor"), d.listTileTextColor },
        { QStringLiteral("listTileTitleSize"), d.listTileTitleSize },
    };
}

QString AppTheme::assetSource() const
{
    return themedAssetDefaults().source;
}

QString AppTheme::assetLanguage() const
{
    return themedAssetDefaults().lang;
}

// A kind other than "alert" or "app" gets the primary look, and background counts for "app" alone.
QVariantMap AppTheme::buttonStyle(
    const QString &kind, bool focused, bool disabled, const QColor &background) const
{
    // Holding the shared pointer keeps this theme alive for the whole call, even if the slot is
    // replaced meanwhile.
    const auto theme = currentTheme();
    ButtonStyle style;
    if (kind == QLatin1String("alert"))
        style = alertButtonStyle(*theme);
    else if (kind == QLatin1String("app"))
        style = appButtonStyle(*theme, QSizeF(ButtonStyle::infiniteWidth, 50), theme->buttonRadius(), {},
            background.isValid() && background.alpha() > 0 ? background : QColor());
    else
        style = primaryButtonStyle(*theme);
    const ResolvedButtonStyle r = style.resolve(focused, disabled);
    // Only the minimum height, 50 for all three kinds, is handed out; the width is the
    // infiniteWidth marker of -1, not a length.
    return {
        { QStringLiteral("background"), r.background },
        { QStringLiteral("foreground"), r.foreground },
        { QStringLiteral("borderColor"), r.borderColor },
        { QStringLiteral("borderWidth"), r.borderWidth },
        { QStringLiteral("radius"), r.radius },
        { QStringLiteral("overlay"), r.overlay },
        { QStringLiteral("minimumHeight"), r.minimumSize.height() },
        { QStringLiteral("contentOpacity"), r.contentOpacity },
    };
}

QVariantMap AppTheme::planIcon(const QString &kind) const
{
    const PlanIconLook look = planIconLook(*currentTheme(), kind);
    return { { QStringLiteral("glyph"), look.glyph }, { QStringLiteral("size"), look.size },
        { QStringLiteral("color"), look.color } };
}

QString AppTheme::glyph(const QString &name) const
{
    return materialGlyph(name);
}

// Resolves the negative marker for rounded ends: with a brand radius of -1 a height of 50 gives
// 25, while a radius of 8 stays 8 at any height.
qreal AppTheme::radiusFor(qreal height) const
{
    const qreal r = buttonRadius();
    return r < 0 ? height / 2 : r;
}
