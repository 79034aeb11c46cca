/*
 * Checks on a rendered window that the unread count on the home page's message button is placed,
 * layered and coloured as intended. A fixture puts that button into the action menu and hands the
 * message list a chosen count. The test then loads a fresh home page for each combination of
 * brand, language and count, looks up button, badge and label in the item tree, and compares their
 * scene boxes, their paint order and one pixel of a grabbed frame. Menu and messages are set
 * before the page is loaded.
 */
#include "account/user_model.h"
#include "content/in_app_messages.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/user.h"
#include "shell/pages/home_page_state.h"
#include "shell/routes/remote_menus.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/pages/signed_in_home_page.h"
#include "tests/support/task_wait.h"

#include <QImage>
#include <QQuickWindow>

#include <optional>

namespace {

// The unread badge of the home bar's mailbox button, as a person sees it.
class HomeActionBadge : public SignedInHomePage
{
protected:
    void SetUp() override
    {
        SignedInHomePage::SetUp();
        // The second route gives the button its object name, homeAction_inAppMessage, which the
        // test searches for. Without that entry the search would run into its time limit.
        waitOrThrow(setHomeActionMenu(QStringLiteral(R"([{"route":"notice"},{"route":"inAppMessage"}])")));
    }
    void TearDown() override
    {
        waitOrThrow(setHomeActionMenu(std::nullopt));
        SignedInHomePage::TearDown();
    }
    // Hands over count new messages with ids 1 to count. None is marked as read here, so the badge
    // is expected to show exactly count.
    void setUnread(int count)
    {
        QList<InAppMessage> messages;
        for (int i = 0; i < count; ++i) {
            InAppMessage message;
            message.id = i + 1;
            message.title = QStringLiteral("Message %1").arg(i + 1);
            messages << message;
        }
        InAppMessages::of(m_users).setInAppMessages(messages);
    }
    // Whether a is painted after its sibling b.
    static bool paintedAfter(const QQuickItem *a, const QQuickItem *b)
    {
        // A higher z wins whatever the child order. For equal z, Qt Quick paints siblings in the
        // order of childItems, so the later one lies on top.
        if (a->z() != b->z())
            return a->z() > b->z();
        const QList<QQuickItem *> siblings = a->parentItem()->childItems();
        // Both items must share a parent, because only a's siblings are searched. The casts are
        // there because the list holds non-const pointers; nothing is changed through them.
        return siblings.indexOf(const_cast<QQuickItem *>(a)) > siblings.indexOf(const_cast<QQuickItem *>(b));
    }
};

// Over the button's top right corner, whole inside the window, painted above
// the button's glyph and cut by no clipping parent, leaving the glyph's middle
// free; in both brands and languages, for counts of one to three digits.
TEST_F(HomeActionBadge, LiesWholeAboveItsIconInEveryBrandAndLanguage)
{
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            useBrandAndLanguage(brand, lang);
            for (const int count : { 3, 12, 128 }) {
                SCOPED_TRACE((brand + '/' + lang + '/' + QString::number(count)).toStdString());
                setUnread(count);
                auto *home = new HomePageState;
                QQuickItem *page = loadPage(QStringLiteral("HomePage"), home);
                ASSERT_NE(page, nullptr);
                // The page becomes the state's QObject parent, so the state is deleted together
                // with the page.
                home->setParent(page);
                QQuickItem *button = nullptr;
                // The lambda stores its find in button and returns it as the condition, so the
                // wait ends with the pointer already filled in.
                ASSERT_TRUE(waitUntil(
                    [&] { return (button = findItem(page, QStringLiteral("homeAction_inAppMessage"))); }));
                QQuickItem *badge = findItem(button, QStringLiteral("homeActionBadge"));
                ASSERT_TRUE(badge);
                ASSERT_TRUE(badge->isVisible());
                QQuickItem *label = nullptr;
                // The label is recognised by having a text property, since it is not looked up by
                // name. If several children had one, the last would be taken.
                for (QQuickItem *child : badge->childItems())
                    if (child->property("text").isValid())
                        label = child;
                ASSERT_TRUE(label);
                EXPECT_EQ(label->property("text").toString(), QString::number(count));
                m_harness.settle(30);

                const QRectF box = sceneBox(badge);
                const QRectF window(QPointF(0, 0), m_harness.window()->size());
                EXPECT_TRUE(window.contains(box)) << box.x() << "," << box.y() << " " << box.width();
                const QRectF buttonBox = sceneBox(button);
                // The offsets are exact. With a button whose top is at 10 and right edge at 340,
                // the badge must have its top at 11 and its right edge at 334.
                EXPECT_EQ(box.top(), buttonBox.top() + 1) << "1 from the button's top";
                EXPECT_EQ(box.right(), buttonBox.right() - 6) << "6 from the button's right";
                EXPECT_TRUE(
                    sceneBox(label).width() <= box.width() && sceneBox(label).height() <= box.height())
                    << "the count fits its circle";

                // Above the glyph the button draws.
                QQuickItem *glyph = button->property("contentItem").value<QQuickItem *>();
                ASSERT_TRUE(glyph);
                // A precondition of paintedAfter, which compares z and child order and so means
                // something for siblings alone.
                ASSERT_EQ(glyph->parentItem(), badge->parentItem());
                EXPECT_TRUE(paintedAfter(badge, glyph)) << "the glyph covers the badge";
                const QRectF glyphBox = sceneBox(glyph);
                EXPECT_FALSE(box.contains(glyphBox.center())) << "the badge hides the glyph's middle";

                // No parent clips it, and each one shows.
                for (QQuickItem *parent = badge->parentItem(); parent; parent = parent->parentItem()) {
                    // The walk goes up to the root item. A parent smaller than the badge is fine
                    // as long as it does not clip.
                    EXPECT_TRUE(parent->isVisible()) << parent->metaObject()->className();
                    if (parent->clip())
                        EXPECT_TRUE(sceneBox(parent).contains(box))
                            << "cut by " << parent->metaObject()->className() << " "
                            << parent->objectName().toStdString();
                }

                // On screen: the badge's red at its left end, beside the count.
                const QImage shot = m_harness.window()->grabWindow();
                // Three units in from the left edge, at half height, the sample misses both the
                // rounded edge and the digits.
                const QPoint red(qRound(box.left() + 3), qRound(box.center().y()));
                const QColor seen = shot.pixelColor(red);
                // The three channel differences are summed, which leaves room for blending. A
                // pixel off by 10 in each channel gives 30 and passes; white gives 26 + 198 + 202
                // = 426 and fails.
                EXPECT_LT(std::abs(seen.red() - 0xE5) + std::abs(seen.green() - 0x39)
                        + std::abs(seen.blue() - 0x35),
                    40)
                    << "at " << red.x() << "," << red.y() << " " << seen.name().toStdString();
                // With this variable set to a folder, one picture is saved per combination; unset
                // or empty, nothing is written.
                const QString folder = qEnvironmentVariable("KORV_SHOTS");
                if (!folder.isEmpty())
                    shot.save(folder + QStringLiteral("/HomeBadge_%1_%2_%3.png").arg(brand, lang).arg(count));
                // The next page alone on the window.
                page->setVisible(false);
            }
        }
    }
}

} // namespace
