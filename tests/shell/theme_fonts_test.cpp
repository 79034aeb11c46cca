#include "shell/theme/app_fonts.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/material_glyphs.h"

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
