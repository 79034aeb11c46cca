#include "shell/pages/home_page_state.h"
#include "tests/shell/pages/signed_in_home_page.h"

#include <QQuickWindow>

namespace {

// The sibling brand's column of plan, check-in and share cards beside the
// connect button.
using HomeSideCards = SignedInHomePage;

// Each card lies whole in the window, clear of the connect button and above
// the node chooser that spans the page, in both languages.
TEST_F(HomeSideCards, StandClearOfTheConnectButtonAndTheNodeChooser)
{
    for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
        SCOPED_TRACE(lang.toStdString());
        useBrandAndLanguage(QStringLiteral("tesmo"), lang);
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
