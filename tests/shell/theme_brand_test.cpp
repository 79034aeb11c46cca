/*
 * Pins the brand themes down to exact colours, sizes and paths, mostly as tables of expected
 * values walked row by row. Some tests pick or build a theme directly and touch no current brand;
 * others set the app id, call resetBrandTheme() and read the result through currentTheme() or the
 * AppTheme object that QML uses. The app id, the current theme and the remote config values are
 * process-wide, so tests that change them restore them at the end.
 */
#include "api/config_consts.h"
#include "core/app_values.h"
#include "shell/theme/app_theme.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/button_style.h"
#include "shell/theme/main_brand_theme.h"
#include "shell/theme/plan_icon_look.h"
#include "shell/theme/tesmo_brand_theme.h"

#include <gtest/gtest.h>

namespace {

// One accent, text or focus value here is compared with several theme fields, so changing a colour
// in a row changes what is expected of all the fields derived from it.
struct BrandRow
{
    const char *appId;
    bool sibling;
    QRgb accent;
    QRgb text;
    QRgb background;
    const char *backgroundImage;
    const char *folder;
    qreal buttonRadius;
    QRgb card;
    QRgb focus;
    QRgb onPrimary;
    QRgb elevatedIcon;
    QRgb elevatedIconFocused;
};

// Ids are matched exactly, case included: "tesmo" gets the sibling brand, while "Tesmo" falls back
// to the main one just as an empty id does. The last two rows therefore repeat the first row's
// values.
const BrandRow kBrands[] = {
    { "korvinet", false, 0xFF0EBA6C, 0xFFFFFFFF, 0xFF122439, "assets/images/themes/korvinet/background.jpg",
        "korvinet", -1, 0xFF313F53, 0x33FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000 },
    { "tesmo", true, 0xFFF8B500, 0xFF000000, 0xFFF2F2F7, "", "tesmo", 8, 0xFFFFFFFF, 0x12000000, 0xFF000000,
        0xFFF8B500, 0xFFF8B500 },
    // Ids the program does not know get the main brand.
    { "", false, 0xFF0EBA6C, 0xFFFFFFFF, 0xFF122439, "assets/images/themes/korvinet/background.jpg",
        "korvinet", -1, 0xFF313F53, 0x33FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000 },
    { "Tesmo", false, 0xFF0EBA6C, 0xFFFFFFFF, 0xFF122439, "assets/images/themes/korvinet/background.jpg",
        "korvinet", -1, 0xFF313F53, 0x33FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000 },
};

TEST(ThemeBrand, EveryValueOfEachBrand)
{
    for (const BrandRow &row : kBrands) {
        SCOPED_TRACE(row.appId);
        // Picks by the id passed in, so the rows need no app id set and leave nothing to restore.
        const auto theme = BrandTheme::pick(QString::fromLatin1(row.appId));
        const ThemeData d = BrandTheme::themeData(*theme);
        EXPECT_EQ(theme->isSibling(), row.sibling);
        EXPECT_EQ(theme->accentColor().rgba(), row.accent);
        EXPECT_EQ(theme->textColor().rgba(), row.text);
        EXPECT_EQ(theme->backgroundColor().rgba(), row.background);
        EXPECT_EQ(theme->backgroundImage(), QString::fromLatin1(row.backgroundImage));
        EXPECT_EQ(theme->folder(), QString::fromLatin1(row.folder));
        EXPECT_EQ(theme->buttonRadius(), row.buttonRadius);
        EXPECT_EQ(d.primary.rgba(), row.accent);
        EXPECT_EQ(d.onPrimary.rgba(), row.onPrimary);
        EXPECT_EQ(d.bodyColor.rgba(), row.text);
        EXPECT_EQ(d.cardColor.rgba(), row.card);
        EXPECT_EQ(d.focusColor.rgba(), row.focus);
        EXPECT_EQ(d.iconButtonOverlay.rgba(), row.focus);
        EXPECT_EQ(d.iconButtonForeground.rgba(), row.accent);
        EXPECT_EQ(d.elevatedIconColor.rgba(), row.elevatedIcon);
        EXPECT_EQ(d.elevatedIconFocusedColor.rgba(), row.elevatedIconFocused);
        EXPECT_EQ(d.dialogBackground.rgba(), 0xFFFFFFFFu);
        EXPECT_EQ(d.dialogRadius, 12);
        EXPECT_EQ(d.switchThumb.rgba(), row.accent);
        EXPECT_EQ(d.switchTrack.alpha(), 0);
        EXPECT_EQ(d.switchTrackOutline.rgba(), 0xFF9E9E9Eu);
        EXPECT_EQ(d.expansionBackground.rgba(), 0x1AFFFFFFu);
        // The expanded colour is not simply the accent: the main brand uses its green, but the
        // sibling uses its black text colour instead of its yellow. The collapsed colour is the
        // text colour in both.
        EXPECT_EQ(d.expansionExpandedColor.rgba(), row.sibling ? 0xFF000000u : 0xFF0EBA6Cu);
        EXPECT_EQ(d.expansionCollapsedColor.rgba(), row.text);
        EXPECT_EQ(d.tabIndicator.rgba(), row.accent);
        EXPECT_EQ(d.tabIndicatorWidth, 4);
        EXPECT_EQ(d.tabLabelColor.rgba(), row.text);
        EXPECT_EQ(d.tabLabelSize, 16);
        EXPECT_EQ(d.listTileTextColor.rgba(), row.text);
        EXPECT_EQ(d.listTileTitleSize, 16);
        EXPECT_EQ(d.fontFamily, QStringLiteral("URW Gothic"));
    }
}

struct ButtonRow
{
    const char *name;
    bool sibling;
    bool alert;
    bool focused;
    bool disabled;
    QRgb background;
    QRgb foreground;
    qreal borderWidth;
    QRgb border;
    bool overlay;
};

// Focus turns any of these buttons white with black text and drops the overlay, but only primary
// buttons get the 1.7 border in the accent colour. Disabling changes just the border of a primary
// button, to grey, and nothing on the main alert button, whose border stays transparent in every
// state. No row is both focused and disabled, so the precedence between the two is not pinned
// here.
const ButtonRow kButtons[] = {
    { "main primary", false, false, false, false, 0xFF0EBA6C, 0xFFFFFFFF, 1, 0xFF0EBA6C, true },
    { "main primary focused", false, false, true, false, 0xFFFFFFFF, 0xFF000000, 1.7, 0xFF0EBA6C, false },
    { "main primary disabled", false, false, false, true, 0xFF0EBA6C, 0xFFFFFFFF, 1, 0xFF9E9E9E, true },
    { "sibling primary", true, false, false, false, 0xFFF8B500, 0xFF000000, 1, 0x00000000, true },
    { "sibling primary focused", true, false, true, false, 0xFFFFFFFF, 0xFF000000, 1.7, 0xFFF8B500, false },
    { "sibling primary disabled", true, false, false, true, 0xFFF8B500, 0xFF000000, 1, 0xFF9E9E9E, true },
    { "main alert", false, true, false, false, 0xFFF76525, 0xFFFFFFFF, 1, 0x00000000, true },
    { "main alert disabled", false, true, false, true, 0xFFF76525, 0xFFFFFFFF, 1, 0x00000000, true },
    { "main alert focused", false, true, true, false, 0xFFFFFFFF, 0xFF000000, 1, 0x00000000, false },
    { "sibling alert", true, true, false, false, 0xFFEB363A, 0xFF000000, 1, 0x00000000, true },
};

TEST(ThemeBrand, ButtonStylesPerState)
{
    for (const ButtonRow &row : kButtons) {
        SCOPED_TRACE(row.name);
        const auto theme
            = BrandTheme::pick(row.sibling ? QStringLiteral("tesmo") : QStringLiteral("korvinet"));
        const ButtonStyle style = row.alert ? alertButtonStyle(*theme) : primaryButtonStyle(*theme);
        // The style holds the rules for all states; resolve() settles them for one combination of
        // flags, and only that result is compared.
        const ResolvedButtonStyle r = style.resolve(row.focused, row.disabled);
        EXPECT_EQ(r.background.rgba(), row.background);
        EXPECT_EQ(r.foreground.rgba(), row.foreground);
        EXPECT_EQ(r.borderWidth, row.borderWidth);
        EXPECT_EQ(r.borderColor.rgba(), row.border);
        EXPECT_EQ(r.overlay, row.overlay);
        EXPECT_EQ(r.elevation, 0);
        EXPECT_EQ(r.shadowColor.alpha(), 0);
        EXPECT_EQ(r.minimumSize.height(), 50);
        EXPECT_EQ(r.radius, row.sibling ? 8 : -1);
    }
}

TEST(ThemeBrand, ResetFollowsTheAppIdAndTellsQml)
{
    // Created before any switch and kept through both, so it has to follow the current theme
    // rather than copy it once. Each pair of setAppId() and resetBrandTheme() must notify exactly
    // once.
    AppTheme qmlTheme(nullptr);
    int notified = 0;
    QObject::connect(&qmlTheme, &AppTheme::changed, [&] { ++notified; });

    AppValues::setAppId(QStringLiteral("tesmo"));
    resetBrandTheme();
    EXPECT_TRUE(currentTheme()->isSibling());
    EXPECT_TRUE(qmlTheme.isSibling());
    EXPECT_EQ(qmlTheme.folder(), QStringLiteral("tesmo"));
    // The sibling's background path is empty, and it must reach QML as an invalid URL, not as a
    // bare "qrc:/" prefix. The main brand's path does get that prefix.
    EXPECT_FALSE(qmlTheme.backgroundImage().isValid());
    EXPECT_EQ(notified, 1);

    AppValues::setAppId(QStringLiteral("korvinet"));
    resetBrandTheme();
    EXPECT_FALSE(currentTheme()->isSibling());
    EXPECT_EQ(qmlTheme.backgroundImage(),
        QUrl(QStringLiteral("qrc:/assets/images/themes/korvinet/background.jpg")));
    EXPECT_EQ(notified, 2);
    AppValues::resetForTests();
    resetBrandTheme();
}

TEST(ThemeBrand, HeaderSectionsFollowTheRemoteSwitches)
{
    struct Case
    {
        const char *search; // nullptr: key missing
        const char *bookmark;
        QStringList mainTopSites;
        QStringList siblingTopSites;
        QStringList siblingHome;
    };
    const QString s = QStringLiteral("searchBar"), b = QStringLiteral("bookmarks");
    // A missing switch counts as on, and letter case is ignored in "TRUE". In the third row search
    // is "false" and bookmarks "TRUE": the main top sites page keeps only the bookmarks, the
    // sibling's top sites page is unchanged, and its home page, which holds just the search bar,
    // ends up empty.
    const Case cases[] = {
        { nullptr, nullptr, { s, b }, { b }, { s } },
        { "on", "1", { s, b }, { b }, { s } },
        { "false", "TRUE", { b }, { b }, {} },
        { "0", "off", {}, {}, {} },
    };
    // Built once, before any switch is set, so the section lists must be worked out at each call
    // and not in the constructor.
    const MainBrandTheme main;
    const TesmoBrandTheme sibling;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search ? c.search : "(missing)");
        // Clears the previous row's values; otherwise a key left out as nullptr would still hold
        // an old setting.
        ConfigConsts::resetForTests();
        if (c.search)
            ConfigConsts::set(QStringLiteral("search_bar_status"), QString::fromLatin1(c.search));
        if (c.bookmark)
            ConfigConsts::set(QStringLiteral("bookmark_section_status"), QString::fromLatin1(c.bookmark));
        EXPECT_EQ(main.topSitesHeaderSections(), c.mainTopSites);
        EXPECT_EQ(sibling.topSitesHeaderSections(), c.siblingTopSites);
        EXPECT_EQ(sibling.homeHeaderSections(), c.siblingHome);
        // The main brand's home sections do not depend on either switch, so the expected list is
        // the same for every row.
        EXPECT_EQ(main.homeHeaderSections(),
            (QStringList { QStringLiteral("noticeBar"), QStringLiteral("cardRow") }));
    }
    ConfigConsts::resetForTests();
}

// The stand-in glyphs of the plan badges; a kind the table does not know
// takes the free glyph at the smaller size.
TEST(ThemeBrand, PlanIconPerKindAndBrand)
{
    struct Row
    {
        const char *kind;
        const char *glyph;
        qreal size;
        QRgb mainColor;
        QRgb siblingColor;
    };
    // Kinds are case sensitive: "VIP" is unknown and gets the free glyph at 20, not at the free
    // kind's 28. The vip colour is shared by both brands; the other kinds take the brand's accent.
    const Row rows[] = {
        { "free", "redeem", 28, 0xFF0EBA6C, 0xFFF8B500 },
        { "regular", "star", 20, 0xFF0EBA6C, 0xFFF8B500 },
        { "vip", "workspace_premium", 20, 0xFFF6814C, 0xFFF6814C },
        { "", "redeem", 20, 0xFF0EBA6C, 0xFFF8B500 },
        { "VIP", "redeem", 20, 0xFF0EBA6C, 0xFFF8B500 },
    };
    const MainBrandTheme main;
    const TesmoBrandTheme sibling;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind);
        // The list type is spelled out because the two pointers have different types, from which a
        // plain braced list could not deduce a common one.
        for (const BrandTheme *theme : std::initializer_list<const BrandTheme *> { &main, &sibling }) {
            const PlanIconLook look = planIconLook(*theme, QString::fromLatin1(row.kind));
            EXPECT_EQ(look.glyph, QString::fromLatin1(row.glyph));
            EXPECT_EQ(look.size, row.size);
            EXPECT_EQ(look.color.rgba(), theme->isSibling() ? row.siblingColor : row.mainColor);
        }
    }
}

// What QML reads for the error picture, the card edge and the plan icons.
TEST(ThemeBrand, ViewValuesPerBrand)
{
    struct Row
    {
        const char *appId;
        const char *errorPicture;
        QRgb errorTint;
        qreal errorSize;
        QRgb cardEdge;
    };
    // The sibling has no error picture, so its path is empty and its size 0. The card edge is a
    // faint line in both: alpha 0x14 is 20 of 255, about 8% white, and 0x1F is 31 of 255, about
    // 12% black.
    const Row rows[] = {
        { "korvinet", "assets/images/themes/korvinet/error.png", 0xFFF44336, 120, 0x14FFFFFF },
        { "tesmo", "", 0x00000000, 0, 0x1F000000 },
    };
    AppTheme qmlTheme(nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.appId);
        AppValues::setAppId(QString::fromLatin1(row.appId));
        resetBrandTheme();
        EXPECT_EQ(qmlTheme.errorImagePath(), QString::fromLatin1(row.errorPicture));
        EXPECT_EQ(qmlTheme.errorImageTint().rgba(), row.errorTint);
        EXPECT_EQ(qmlTheme.errorImageSize(), row.errorSize);
        EXPECT_EQ(qmlTheme.cardEdgeColor().rgba(), row.cardEdge);
        const QVariantMap vip = qmlTheme.planIcon(QStringLiteral("vip"));
        EXPECT_EQ(vip.value("glyph").toString(), QStringLiteral("workspace_premium"));
        EXPECT_EQ(vip.value("size").toReal(), 20);
        EXPECT_EQ(vip.value("color").value<QColor>().rgba(), 0xFFF6814Cu);
        // The free icon must match planIconColor() under whichever brand is current, so the two
        // are compared with each other and not with a fixed value.
        EXPECT_EQ(qmlTheme.planIcon(QStringLiteral("free")).value("color").value<QColor>(),
            qmlTheme.planIconColor());
    }
    AppValues::resetForTests();
    resetBrandTheme();
}

// The colour stays green for the sibling too, although its own accent is yellow.
TEST(ThemeBrand, AccentBorderSideIsTheGreenHairlineInBothBrands)
{
    for (const char *appId : { "korvinet", "tesmo" }) {
        SCOPED_TRACE(appId);
        const BorderSide side = accentBorderSide(*BrandTheme::pick(QString::fromLatin1(appId)));
        EXPECT_EQ(side.width, 1);
        EXPECT_EQ(side.color.rgba(), 0xFF0EBA6Cu);
    }
}

} // namespace
