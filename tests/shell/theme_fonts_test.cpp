#include "core/app_values.h"
#include "shell/theme/app_fonts.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/material_glyphs.h"
#include "tests/support/fresh_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QThread>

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

// The Chinese faces are large: the warm-up finds them for a Chinese
// interface but keeps none of them open (the faces it opens are its own
// thread's), so they are mapped only once the UI draws Chinese.
TEST(ThemeFonts, TheChineseFacesStayMappedOnlyWhereChineseIsDrawn)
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
    // The worker ends once idle, a moment after its last task.
    QDeadlineTimer ends(5000);
    while (chineseFacesOpen() && !ends.hasExpired())
        QThread::msleep(5);
    EXPECT_FALSE(chineseFacesOpen()) << "the warm-up keeps faces of its own open";

    QFont font(brandFontFamily());
    font.setPixelSize(14);
    QTextLayout layout(QStringLiteral("\u4E2D\u6587"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    EXPECT_TRUE(chineseFacesOpen());
    AppValues::setCurrentLanguage(QStringLiteral("en"));
}
