#include "core/app_values.h"
#include "core/pages/init_page_state.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/start_picture.h"
#include "tests/support/page_test.h"
#include "tests/support/test_app_graph.h"

#include <functional>

// The start-up page's view as the router shows it.
class InitPageView : public PageTest
{
protected:
    void SetUp() override
    {
        m_graph.build();
        InitPageState::setAutoStart(false);
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        resetBrandTheme();
    }
    void TearDown() override
    {
        InitPageState::setAutoStart(true);
        PageTest::TearDown();
    }

    TestAppGraph m_graph;
};

// The background picture is decoded at the window's size: the full-size
// decode costs four times the memory on the UI thread for the same look.
TEST_F(InitPageView, BackgroundIsDecodedAtTheWindowSize)
{
    QQuickItem *page = loadPage(QStringLiteral("InitPage"), new InitPageState);
    ASSERT_NE(page, nullptr);
    QQuickItem *background = findItem(page, QStringLiteral("initBackground"));
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(background->isVisible());
    ASSERT_TRUE(waitUntil([&] { return background->property("status").toInt() == 1; }, 5000));
    // implicitWidth/Height follow the decoded picture.
    EXPECT_EQ(background->implicitWidth(), 420);
    EXPECT_EQ(background->implicitHeight(), 720);
}

// The picture start-up began on a worker is the one the page shows, at the
// same size, and it is handed over: no copy of it stays behind.
TEST_F(InitPageView, ShowsThePictureStartUpBegan)
{
    StartPicture::prepare(QSize(420, 720));
    ASSERT_TRUE(StartPicture::pending());
    QQuickItem *page = loadPage(QStringLiteral("InitPage"), new InitPageState);
    ASSERT_NE(page, nullptr);
    QQuickItem *background = findItem(page, QStringLiteral("initBackground"));
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(waitUntil([&] { return background->property("status").toInt() == 1; }, 5000));
    EXPECT_EQ(background->implicitWidth(), 420);
    EXPECT_EQ(background->implicitHeight(), 720);
    EXPECT_FALSE(StartPicture::pending());
}

// Under the plain picture, which covers the whole window, the brand's cover
// picture is not decoded: nothing of it would show.
TEST_F(InitPageView, CoveredBrandBackgroundMakesNoPicture)
{
    QQuickItem *page = loadPage(QStringLiteral("InitPage"), new InitPageState);
    ASSERT_NE(page, nullptr);
    QQuickItem *background = findItem(page, QStringLiteral("initBackground"));
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(background->isVisible());
    EXPECT_TRUE(page->property("coversWindow").toBool());
    ASSERT_TRUE(waitUntil([&] { return background->property("status").toInt() == 1; }, 5000));
    QStringList sources;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->inherits("QQuickImage"))
            sources << item->property("source").toUrl().toString();
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(page);
    EXPECT_FALSE(sources.contains(QStringLiteral("qrc:/assets/images/themes/korvinet/background.jpg")))
        << sources.join(QLatin1Char(' ')).toStdString();
}

// The app's name stands in for the logo only where there is none to show
// (every source falls back to the main brand's logo, so only a missing
// asset gets there); with a logo no text, and no face at its size, is made.
TEST_F(InitPageView, TheAppNameIsMadeOnlyWhereThereIsNoLogo)
{
    for (const bool logoMissing : { false, true }) {
        SCOPED_TRACE(logoMissing ? "no logo" : "a logo");
        auto *state = new InitPageState;
        QQuickItem *page = loadPage(QStringLiteral("InitPage"), state);
        ASSERT_NE(page, nullptr);
        QQuickItem *logo = findItem(page, QStringLiteral("initLogo"));
        ASSERT_NE(logo, nullptr);
        if (logoMissing)
            logo->setProperty("pathTemplate", QStringLiteral("assets/images/missing/none{{lang}}.png"));
        ASSERT_TRUE(waitUntil(
            [&] {
                return !logo->property("pending").toBool() && logo->property("found").toBool() != logoMissing;
            },
            5000));
        QCoreApplication::processEvents();
        QQuickItem *name = findItem(page, QStringLiteral("initAppName"));
        if (!logoMissing) {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->isVisible());
        EXPECT_EQ(name->property("text").toString(), state->appName());
        EXPECT_FALSE(state->appName().isEmpty());
    }
}

// The page is a column whose gaps share the height left over: above the
// logo, between the pieces and under the loading picture, one more while an
// error shows; the pieces span the width inside the margins, the loading
// picture centred.
TEST_F(InitPageView, GapsShareTheHeightLeftOver)
{
    for (const bool withError : { false, true }) {
        SCOPED_TRACE(withError ? "with an error" : "without an error");
        auto *state = new InitPageState;
        QQuickItem *page = loadPage(QStringLiteral("InitPage"), state);
        ASSERT_NE(page, nullptr);
        if (withError)
            state->showError(QStringLiteral("The server took too long to answer. Please try again."));
        QCoreApplication::processEvents();
        QQuickItem *logo = findItem(page, QStringLiteral("initLogo"));
        QQuickItem *bar = findItem(page, QStringLiteral("initProgressBar"));
        QQuickItem *error = findItem(page, QStringLiteral("initErrorText"));
        QQuickItem *loading = findItem(page, QStringLiteral("initLoadingImage"));
        ASSERT_TRUE(logo && bar && error && loading);
        ASSERT_EQ(error->isVisible(), withError);
        const qreal inner = page->height() - 50;
        std::vector<qreal> gaps { logo->y(), bar->y() - (logo->y() + logo->height()) };
        qreal above = bar->y() + bar->height();
        if (withError) {
            EXPECT_GT(error->height(), 0);
            gaps.push_back(error->y() - above);
            above = error->y() + error->height();
        }
        gaps.push_back(loading->y() - above);
        gaps.push_back(inner - (loading->y() + loading->height()));
        for (const qreal gap : gaps) {
            EXPECT_GT(gap, 0);
            EXPECT_NEAR(gap, gaps.front(), 1.0);
        }
        for (QQuickItem *piece : { logo, bar, error }) {
            EXPECT_EQ(piece->mapToItem(page, QPointF()).x(), 50);
            EXPECT_EQ(piece->width(), page->width() - 100);
        }
        EXPECT_NEAR(loading->mapToItem(page, QPointF()).x() + loading->width() / 2, page->width() / 2, 0.5);
    }
}
