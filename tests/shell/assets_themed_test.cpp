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

namespace {

// Records every probe; only the listed paths exist.
class ThemedAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearThemedAssetCacheForTests();
        setThemedAssetProbeForTests([this](const QString &path) {
            probes << path;
            return existing.contains(path);
        });
    }
    void TearDown() override
    {
        setThemedAssetProbeForTests(nullptr);
        clearThemedAssetCacheForTests();
        AppValues::resetForTests();
        resetBrandTheme();
    }

    QStringList probes;
    QSet<QString> existing;
};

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
            // "b|korvinet" itself is no safe path segment and is never probed.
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
        probes.clear();
        clearThemedAssetCacheForTests();
        EXPECT_EQ(resolveThemedAssetNow(c.pathTemplate, c.values), std::nullopt);
        EXPECT_EQ(probes, c.expected);
    }
}

TEST_F(ThemedAssetsTest, FirstExistingWinsAndIsProbedOnce)
{
    existing = { QStringLiteral("assets/images/alias/korvinet/logo_en.png") };
    const QString t = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
    EXPECT_EQ(resolveThemedAssetNow(t, kA), QStringLiteral("assets/images/alias/korvinet/logo_en.png"));
    const auto probed = probes.size();
    EXPECT_EQ(probed, 5);
    EXPECT_EQ(QCoro::waitFor(resolveThemedAsset(t, kA)),
        QStringLiteral("assets/images/alias/korvinet/logo_en.png"));
    EXPECT_EQ(probes.size(), probed);

    // A template that finds nothing is remembered as nothing.
    const QString missing = QStringLiteral("assets/images/themes/{{theme}}/nothing.png");
    EXPECT_EQ(QCoro::waitFor(loadThemedAssetPath(missing, kA)), kDefaultAssetImage);
    const auto afterMiss = probes.size();
    EXPECT_EQ(QCoro::waitFor(loadThemedAssetPath(missing, kA)), kDefaultAssetImage);
    EXPECT_EQ(probes.size(), afterMiss);
}

TEST_F(ThemedAssetsTest, UnsafeValuesNeverReachAPath)
{
    const QString t = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
    const QString bad[] = { QStringLiteral("../../etc"), QStringLiteral("a/b"), QStringLiteral("a b"),
        QStringLiteral("..%2f"), QStringLiteral("x:y"), QStringLiteral("a\\b") };
    for (const QString &source : bad) {
        SCOPED_TRACE(source.toStdString());
        probes.clear();
        clearThemedAssetCacheForTests();
        resolveThemedAssetNow(t, { source, QStringLiteral("en"), QStringLiteral("korvinet") });
        for (const QString &p : std::as_const(probes)) {
            EXPECT_TRUE(isSafeAssetPath(p)) << p.toStdString();
            EXPECT_FALSE(p.contains(source)) << p.toStdString();
        }
    }
    // A language or theme from outside falls back instead of entering a path.
    probes.clear();
    clearThemedAssetCacheForTests();
    resolveThemedAssetNow(t, { QStringLiteral("a"), QStringLiteral("../x"), QStringLiteral("k/../..") });
    for (const QString &p : std::as_const(probes))
        EXPECT_FALSE(p.contains(QLatin1String(".."))) << p.toStdString();

    // Templates that leave the images folder are never probed.
    probes.clear();
    EXPECT_EQ(resolveThemedAssetNow(QStringLiteral("config/builtin.json"), kA), std::nullopt);
    EXPECT_EQ(
        resolveThemedAssetNow(QStringLiteral("assets/images/../../config/builtin.json"), kA), std::nullopt);
    for (const QString &p : std::as_const(probes))
        EXPECT_TRUE(isSafeAssetPath(p)) << p.toStdString();
}

TEST_F(ThemedAssetsTest, SynchronousFormAnswersDefaultThenCachedPath)
{
    AppValues::setInstallSource(QStringLiteral("a"));
    existing = { QStringLiteral("assets/images/alias/a/icon.png") };
    const QString t = QStringLiteral("assets/images/alias/{{source}}/icon.png");
    EXPECT_EQ(themedAssetPath(t), kDefaultAssetImage);
    EXPECT_TRUE(probes.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(themedAssetPath(t), QStringLiteral("assets/images/alias/a/icon.png"));
}

// The real resources: the shipped artwork covers both brands.
TEST(ThemedAssetsShipped, BothBrandsResolveInTheirFolders)
{
    clearThemedAssetCacheForTests();
    struct Case
    {
        const char *appId;
        const char *source;
        const char *lang;
        QString pathTemplate;
        QString expected;
    };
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
        QSvgRenderer flag(QStringLiteral(":/assets/images/flags/%1.svg").arg(QLatin1String(code)));
        EXPECT_TRUE(flag.isValid());
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf")));
}
} // namespace

namespace {
TEST(FlagAssets, FlagPathsMapToTheCompiledInImages)
{
    EXPECT_EQ(
        flagResourceOf("assets/images/flag/jp.png"), std::optional<QString>(":/assets/images/flags/jp.svg"));
    EXPECT_EQ(flagResourceOf("assets/images/flag/../x.png"), std::nullopt);
    EXPECT_EQ(flagResourceOf("assets/images/icon.png"), std::nullopt);
    EXPECT_TRUE(assetImageLoads("assets/images/flag/jp.png"));
    EXPECT_FALSE(assetImageLoads("assets/images/flag/x0.png")) << "no image for that code";
    EXPECT_TRUE(assetImageLoads("assets/images/icon.png"));
    EXPECT_FALSE(assetImageLoads("assets/images/nothing-here.png"));
}
} // namespace
