#include "account/user_model.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/user.h"
#include "shell/pages/home_page_state.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/page_test.h"
#include "tests/support/test_app_graph.h"

#include <QQuickWindow>

#include <optional>

namespace {

// The sibling brand's column of plan, check-in and share cards beside the
// connect button.
class HomeSideCards : public PageTest
{
protected:
    void SetUp() override
    {
        m_graph.build();
        RootModels models;
        models.user = &m_users;
        m_mounted.emplace(models);
        User user;
        user.uid = QStringLiteral("7");
        user.name = QStringLiteral("alice");
        user.token = QStringLiteral("tok");
        m_users.setUser(user);
    }
    void TearDown() override
    {
        m_mounted.reset();
        AppValues::setAppId(QStringLiteral("korvinet"));
        AppValues::setInstallSource(QStringLiteral("korvinet"));
        AppValues::setCurrentLanguage(QStringLiteral("en"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        PageTest::TearDown();
    }
    static QRectF sceneBox(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    TestAppGraph m_graph;
    UserModel m_users;
    std::optional<MountedRootModels> m_mounted;
};

// Each card lies whole in the window, clear of the connect button and above
// the node chooser that spans the page, in both languages.
TEST_F(HomeSideCards, StandClearOfTheConnectButtonAndTheNodeChooser)
{
    AppValues::setAppId(QStringLiteral("tesmo"));
    AppValues::setInstallSource(QStringLiteral("tesmo"));
    for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
        SCOPED_TRACE(lang.toStdString());
        AppValues::setCurrentLanguage(lang);
        LocaleModel::instance().setLanguage(lang);
        resetBrandTheme();
        auto *home = new HomePageState;
        QQuickItem *page = loadPage(QStringLiteral("HomePage"), home);
        ASSERT_NE(page, nullptr);
        home->setParent(page);
        m_harness.settle(30);
        QQuickItem *column = findItem(page, QStringLiteral("homeSideCards"));
        QQuickItem *chooser = findItem(page, QStringLiteral("nodeChooserCard"));
        QQuickItem *connect = findItem(page, QStringLiteral("homeConnectButton"));
        ASSERT_TRUE(column && chooser && connect);
        ASSERT_TRUE(column->isVisible());
        const QRectF window(QPointF(0, 0), m_harness.window()->size());
        const QRectF chooserBox = sceneBox(chooser);
        int cards = 0;
        for (QQuickItem *card : column->childItems()) {
            if (!card->isVisible() || card->height() <= 0)
                continue;
            ++cards;
            const QRectF box = sceneBox(card);
            SCOPED_TRACE(card->metaObject()->className());
            EXPECT_TRUE(window.contains(box));
            EXPECT_LE(box.bottom(), chooserBox.top()) << "the card runs over the node chooser";
            EXPECT_FALSE(box.intersects(sceneBox(connect))) << "the card covers the connect button";
        }
        EXPECT_EQ(cards, 3);
        page->setVisible(false);
    }
}

} // namespace
