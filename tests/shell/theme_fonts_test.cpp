#include "core/app_values.h"
#include "shell/theme/app_fonts.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/material_glyphs.h"
#include "tests/support/fresh_process.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

namespace {
QSet<QString> applicationFamilies()
{
    QSet<QString> out;
    // Ids are handed out from 0; a few more than were ever registered.
    for (int id = 0; id < 64; ++id) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        for (const QString &family : families)
            out.insert(family);
    }
    return out;
}
} // namespace

// Icons come from the TrueType font compiled in, not from a system copy
// that may be WOFF2 (decompressed on first use, on the UI thread); the
// brand's face is registered from its files off the UI thread as well.
TEST(ThemeFonts, IconsAndTextDrawFromFacesRegisteredOffTheUiThread)
{
    installAppFonts().waitForFinished();
    const QSet<QString> registered = applicationFamilies();
    EXPECT_TRUE(registered.contains(materialIconFamily()));

    QFile shipped(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QRawFont compiledIn(shipped.readAll(), 24);
    ASSERT_TRUE(compiledIn.isValid());
    QFont icon(materialIconFamily());
    icon.setPixelSize(24);
    const QRawFont used = QRawFont::fromFont(icon);
    ASSERT_TRUE(used.isValid());
    EXPECT_EQ(used.familyName(), materialIconFamily());
    EXPECT_EQ(used.fontTable("glyf"), compiledIn.fontTable("glyf"))
        << "the icons come from another copy of the font";

    if (QFile::exists(QStringLiteral("/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf")))
        EXPECT_TRUE(registered.contains(brandFontFamily()));
}

namespace {
// Whether a file of the Chinese faces is open in this process.
bool chineseFacesOpen()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("NotoSansCJK");
}
} // namespace

// The warm-up opens the faces of the interface's language: an English
// interface never maps the (large) Chinese faces, a switch to Chinese opens
// them off the UI thread before the fonts count as ready.
TEST(ThemeFonts, TheChineseFacesOpenOnlyForAChineseInterface)
{
    if (!QFile::exists(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")))
        GTEST_SKIP() << "no Chinese faces on this machine";
    // An earlier test in this process drew Chinese text, and a face once
    // opened stays mapped.
    if (chineseFacesOpen() && rerunInFreshProcess())
        return;
    AppValues::setCurrentLanguage(QStringLiteral("en"));
    installAppFonts().waitForFinished();
    EXPECT_FALSE(chineseFacesOpen());
    AppValues::setCurrentLanguage(QStringLiteral("zh_hans"));
    installAppFonts().waitForFinished();
    EXPECT_TRUE(chineseFacesOpen());
    AppValues::setCurrentLanguage(QStringLiteral("en"));
}
