/*
 * Checks how an asset template such as "assets/images/themes/{{theme}}/x.png" becomes an image
 * path: the placeholders are filled in, a chain of fallbacks is built, and the first path that
 * exists as a resource wins. Hits and misses are both cached, and the synchronous, coroutine and
 * default-answer forms are checked against that cache. Cache, app values, brand theme and the
 * registered test image are shared by the whole program, so tests must restore them. The last
 * tests look at the shipped images, flags and icon font.
 */
#include "core/app_values.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/flag_assets.h"
#include "shell/theme/themed_assets.h"
#include "tests/shell/shell_test_print.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QSvgRenderer>

#include <QCoroTask>
#include <gtest/gtest.h>

// The test program's own image, "assets/images/themes/korvinet/probe_badge.png":
// taken away and brought back as the resource system would (outside any
// namespace, as the resource functions are).
static void dropTestImage()
{
    // After this the image's resource path no longer exists, which lets a test tell a cached
    // answer from a fresh look-up. Every call needs a later addTestImage.
    Q_CLEANUP_RESOURCE(themed_assets_test);
}
static void addTestImage()
{
    Q_INIT_RESOURCE(themed_assets_test);
}

namespace {

// Each test starts with the test image there and nothing cached.
class ThemedAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override { clearThemedAssetCacheForTests(); }
    void TearDown() override
    {
        // A test may stop between dropping the image and adding it again. The check puts it back
        // in that case and avoids registering it twice in the others.
        if (!QFile::exists(QString::fromLatin1(":/") + kTestImage))
            addTestImage();
        clearThemedAssetCacheForTests();
        AppValues::resetForTests();
        // Comes after the app values, so that a theme built later starts from the reset app id.
        resetBrandTheme();
    }

    static inline const QString kTestImage = QStringLiteral("assets/images/themes/korvinet/probe_badge.png");
    static inline const QString kTestTemplate
        = QStringLiteral("assets/images/themes/{{theme}}/probe_badge.png");
};

// The source "a" is not the main one, so its chains go on to the korvinet folder.
const ThemedAssetValues kA { QStringLiteral("a"), QStringLiteral("en"), QStringLiteral("korvinet") };

TEST_F(ThemedAssetsTest, FallbackChainOrder)
{
    struct Case
    {
        const char *name;
        QString pathTemplate;
        ThemedAssetValues values;
        QStringList expected;
    };
    // The language brings its own underscore: "logo{{lang}}.png" gives "logo_en.png" and then
    // "logo.png". Each source is tried with these names, then with icon.png in its folder, then as
    // "<source>.png", and the plain images folder comes last. Templates without a source only drop
    // their folder.
    const Case cases[] = {
        { "logo with source and language", QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"),
            kA,
            { QStringLiteral("assets/images/alias/a/logo_en.png"),
                QStringLiteral("assets/images/alias/a/logo.png"),
                QStringLiteral("assets/images/alias/a/icon.png"), QStringLiteral("assets/images/alias/a.png"),
                QStringLiteral("assets/images/alias/korvinet/logo_en.png"),
                QStringLiteral("assets/images/alias/korvinet/logo.png"),
                QStringLiteral("assets/images/alias/korvinet/icon.png"),
                QStringLiteral("assets/images/alias/korvinet.png"),
                QStringLiteral("assets/images/logo_en.png"), QStringLiteral("assets/images/logo.png") } },
        { "theme badge", QStringLiteral("assets/images/themes/{{theme}}/vip_badge.png"), kA,
            { QStringLiteral("assets/images/themes/korvinet/vip_badge.png"),
                QStringLiteral("assets/images/vip_badge.png") } },
        { "no placeholder", QStringLiteral("assets/images/themes/korvinet/error.png"), kA,
            { QStringLiteral("assets/images/themes/korvinet/error.png"),
                QStringLiteral("assets/images/error.png") } },
        { "source with alternatives", QStringLiteral("assets/images/alias/{{source}}/icon.png"),
            { QStringLiteral("b|korvinet"), QStringLiteral("en"), QStringLiteral("korvinet") },
            // "b|korvinet" itself is no safe path segment and is never tried.
            { QStringLiteral("assets/images/alias/b/icon.png"),
                QStringLiteral("assets/images/alias/b/icon.png"), QStringLiteral("assets/images/alias/b.png"),
                QStringLiteral("assets/images/alias/korvinet/icon.png"),
                QStringLiteral("assets/images/alias/korvinet/icon.png"),
                QStringLiteral("assets/images/alias/korvinet.png"),
                QStringLiteral("assets/images/icon.png") } },
        { "main source has no others", QStringLiteral("assets/images/alias/{{source}}/flag.png"),
            { QStringLiteral("korvinet"), QStringLiteral("zh_hans"), QStringLiteral("tesmo") },
            { QStringLiteral("assets/images/alias/korvinet/flag.png"),
                QStringLiteral("assets/images/alias/korvinet/icon.png"),
                QStringLiteral("assets/images/alias/korvinet.png"),
                QStringLiteral("assets/images/flag.png") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so order and repeats count. With an icon.png template the
        // name itself and the icon fallback are the same path, which therefore stands twice in a
        // row.
        EXPECT_EQ(themedAssetCandidates(c.pathTemplate, c.values), c.expected);
    }
}

TEST_F(ThemedAssetsTest, TheFirstResourceOfTheChainWinsAndTheAnswerIsKept)
{
    // Four of the chain are no resources; the fifth is shipped.
    const QString logo = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
    const QStringList chain = themedAssetCandidates(logo, kA);
    // Guards the at() calls below, which need five entries.
    ASSERT_GE(chain.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(QFile::exists(QStringLiteral(":/") + chain.at(i))) << chain.at(i).toStdString();
    EXPECT_EQ(resolveThemedAssetNow(logo, kA), QStringLiteral("assets/images/alias/korvinet/logo_en.png"));
    EXPECT_EQ(chain.at(4), QStringLiteral("assets/images/alias/korvinet/logo_en.png"));

    // A found image is kept after the resource goes, until the cache is dropped.
    EXPECT_EQ(resolveThemedAssetNow(kTestTemplate, kA), kTestImage);
    // From here on only the cache can still give the path. The coroutine form finds what the
    // synchronous one stored, so both share one cache.
    dropTestImage();
    EXPECT_EQ(QCoro::waitFor(resolveThemedAsset(kTestTemplate, kA)), kTestImage);
    clearThemedAssetCacheForTests();
    // This look-up does double duty: it shows that clearing works, and it stores the miss that the
    // next checks rely on.
    EXPECT_EQ(resolveThemedAssetNow(kTestTemplate, kA), std::nullopt);

    // A template that found nothing is remembered as nothing.
    addTestImage();
    // The image is back, but the stored miss still answers. This form turns a miss into the
    // default image, while resolveThemedAssetNow reports it as no value.
    EXPECT_EQ(QCoro::waitFor(loadThemedAssetPath(kTestTemplate, kA)), kDefaultAssetImage);
    EXPECT_EQ(resolveThemedAssetNow(kTestTemplate, kA), std::nullopt);
    clearThemedAssetCacheForTests();
    EXPECT_EQ(QCoro::waitFor(loadThemedAssetPath(kTestTemplate, kA)), kTestImage);
}

TEST_F(ThemedAssetsTest, UnsafeValuesNeverReachAPath)
{
    const QString t = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
    const QString bad[] = { QStringLiteral("../../etc"), QStringLiteral("a/b"), QStringLiteral("a b"),
        QStringLiteral("..%2f"), QStringLiteral("x:y"), QStringLiteral("a\\b") };
    for (const QString &source : bad) {
        SCOPED_TRACE(source.toStdString());
        const QStringList paths
            = themedAssetCandidates(t, { source, QStringLiteral("en"), QStringLiteral("korvinet") });
        // A refused source does not empty the chain; the fallbacks remain. Without this check the
        // loop below could pass by testing nothing.
        EXPECT_FALSE(paths.isEmpty());
        for (const QString &p : paths) {
            EXPECT_TRUE(isSafeAssetPath(p)) << p.toStdString();
            EXPECT_FALSE(p.contains(source)) << p.toStdString();
        }
    }
    // A language or theme from outside falls back instead of entering a path.
    for (const QString &p :
        themedAssetCandidates(t, { QStringLiteral("a"), QStringLiteral("../x"), QStringLiteral("k/../..") }))
        EXPECT_FALSE(p.contains(QLatin1String(".."))) << p.toStdString();

    // Templates that leave the images folder are never looked up.
    for (const QString &outside : { QStringLiteral("config/builtin.json"),
             QStringLiteral("assets/images/../../config/builtin.json") }) {
        SCOPED_TRACE(outside.toStdString());
        EXPECT_EQ(resolveThemedAssetNow(outside, kA), std::nullopt);
        // The list may be empty here; what counts is that no unsafe path is in it.
        for (const QString &p : themedAssetCandidates(outside, kA))
            EXPECT_TRUE(isSafeAssetPath(p)) << p.toStdString();
    }
}

TEST_F(ThemedAssetsTest, SynchronousFormAnswersDefaultThenCachedPath)
{
    // The look-up runs after the call: the image, gone by then, is not found.
    EXPECT_EQ(themedAssetPath(kTestTemplate), kDefaultAssetImage);
    dropTestImage();
    QCoreApplication::processEvents();
    addTestImage();
    EXPECT_EQ(themedAssetPath(kTestTemplate), kDefaultAssetImage);

    // The same calls with the image in place: the first still gives the default, and after the
    // events have run the second gives the found path.
    clearThemedAssetCacheForTests();
    EXPECT_EQ(themedAssetPath(kTestTemplate), kDefaultAssetImage);
    QCoreApplication::processEvents();
    EXPECT_EQ(themedAssetPath(kTestTemplate), kTestImage);
}

// The real resources: the shipped artwork covers both brands.
TEST(ThemedAssetsShipped, BothBrandsResolveInTheirFolders)
{
    // There is no fixture here, so the test clears the shared cache itself, before and after.
    clearThemedAssetCacheForTests();
    struct Case
    {
        const char *appId;
        const char *source;
        const char *lang;
        QString pathTemplate;
        QString expected;
    };
    // The row with source "other" shows that a source without artwork falls back to the korvinet
    // folder even when the app is tesmo. It shares its template with the row above, and the cache
    // is not cleared in between, so a kept answer must depend on the values too.
    const Case cases[] = {
        { "korvinet", "korvinet", "en", QStringLiteral("assets/images/themes/{{theme}}/connection.png"),
            QStringLiteral("assets/images/themes/korvinet/connection.png") },
        { "tesmo", "tesmo", "en", QStringLiteral("assets/images/themes/{{theme}}/connection_global.png"),
            QStringLiteral("assets/images/themes/tesmo/connection_global.png") },
        { "tesmo", "tesmo", "zh_hans", QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"),
            QStringLiteral("assets/images/alias/tesmo/logo_zh_hans.png") },
        { "tesmo", "other", "en", QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"),
            QStringLiteral("assets/images/alias/korvinet/logo_en.png") },
        { "korvinet", "korvinet", "en", QStringLiteral("assets/images/themes/korvinet/error.png"),
            QStringLiteral("assets/images/themes/korvinet/error.png") },
        { "korvinet", "korvinet", "en", QStringLiteral("assets/images/themes/{{theme}}/loading.png"),
            QStringLiteral("assets/images/themes/korvinet/loading.png") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pathTemplate.toStdString());
        AppValues::setAppId(QString::fromLatin1(c.appId));
        // The theme has to be reset after the app id changes, or the row would be resolved with
        // the theme of the former brand.
        resetBrandTheme();
        AppValues::setInstallSource(QString::fromLatin1(c.source));
        AppValues::setCurrentLanguage(QString::fromLatin1(c.lang));
        EXPECT_EQ(QCoro::waitFor(resolveThemedAssetDefault(c.pathTemplate)), c.expected);
    }
    AppValues::resetForTests();
    resetBrandTheme();
    clearThemedAssetCacheForTests();
}

} // namespace

namespace {
TEST(ThemedAssetsShipped, FlagsAndIconFontAreCompiledIn)
{
    for (const char *code : { "de", "cn", "us", "jp", "gb" }) {
        SCOPED_TRACE(code);
        // Loading the file through the renderer also proves that it parses as SVG, which a mere
        // existence check would not.
        QSvgRenderer flag(QStringLiteral(":/assets/images/flags/%1.svg").arg(QLatin1String(code)));
        EXPECT_TRUE(flag.isValid());
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf")));
}
} // namespace

namespace {
TEST(FlagAssets, FlagPathsMapToTheCompiledInImages)
{
    // Folder and suffix both change: "flag/jp.png" is answered by "flags/jp.svg" in the resources.
    EXPECT_EQ(
        flagResourceOf("assets/images/flag/jp.png"), std::optional<QString>(":/assets/images/flags/jp.svg"));
    EXPECT_EQ(flagResourceOf("assets/images/flag/../x.png"), std::nullopt);
    EXPECT_EQ(flagResourceOf("assets/images/icon.png"), std::nullopt);
    // No PNG has to exist for this path, since the flag mapping leads to the SVG. An ordinary
    // image such as icon.png is looked up under its own name.
    EXPECT_TRUE(assetImageLoads("assets/images/flag/jp.png"));
    EXPECT_FALSE(assetImageLoads("assets/images/flag/x0.png")) << "no image for that code";
    EXPECT_TRUE(assetImageLoads("assets/images/icon.png"));
    EXPECT_FALSE(assetImageLoads("assets/images/nothing-here.png"));
}
} // namespace
