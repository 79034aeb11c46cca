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
