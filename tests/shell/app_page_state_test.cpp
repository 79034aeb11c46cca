/*
 * Checks two behaviours of a page in a real window: which flickable it picks as its scroll source,
 * and how taps move the keyboard focus. The first test builds small QML trees and calls
 * AppPageState::findScrollSource on their root. The second builds a full page with a text field
 * and sends mouse events, each step starting from the focus the former one left. A warning guard
 * watches both, so QML that loads with warnings fails as well.
 */
#include "shell/page/app_page_state.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The page finds its scrolling view by itself: the nearest flickable under
// the body, breadth first, never the body itself.
TEST(AppPageScrollSource, NearestFlickableUnderTheBody)
{
    struct Case
    {
        const char *name;
        const char *body;
        const char *found; // object name; "" for none
    };
    // In "the nearer of two" the flickable "deep" comes first in the text but lies three levels
    // down, and "near" lies two levels down in the second branch. A depth-first search would
    // return "deep".
    const Case cases[] = {
        { "none", "Item { Column { Text { text: \"a\" } } }", "" },
        { "direct child", "Item { Flickable { objectName: \"f\" } }", "f" },
        { "deep", "Item { Item { Column { Flickable { objectName: \"f\" } } } }", "f" },
        { "a list view", "Item { Item { ListView { objectName: \"list\" } } }", "list" },
        { "the nearer of two",
            "Item { Item { Item { Flickable { objectName: \"deep\" } } } Item { Flickable { objectName: "
            "\"near\" } } }",
            "near" },
        { "the first of two at one depth",
            "Item { Flickable { objectName: \"first\" } Flickable { objectName: \"second\" } }", "first" },
        { "the outer of nested ones",
            "Item { Flickable { objectName: \"outer\"; Flickable { objectName: \"inner\" } } }", "outer" },
        { "not the body itself", "Flickable { objectName: \"self\"; Flickable { objectName: \"inner\" } }",
            "inner" },
    };
    // Made before the harness, so it already listens when the QML is loaded.
    QmlWarningGuard guard;
    QmlHarness harness;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *body = qobject_cast<QQuickItem *>(
            harness.createFromText(QByteArray("import QtQuick\nimport Korvinet\n") + c.body + "\n"));
        ASSERT_TRUE(body) << harness.lastErrors().toStdString();
        QQuickItem *found = AppPageState::findScrollSource(body);
        // No result is turned into an empty string, which matches the "" of the table.
        EXPECT_EQ(found ? found->objectName().toStdString() : std::string(), c.found);
    }
    EXPECT_EQ(AppPageState::findScrollSource(nullptr), nullptr);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// A tap outside an input field takes the keyboard focus from it; a tap on
// the field gives it, and the page keeps the focus among its own items.
TEST(AppPageFocus, ATapOutsideAFieldTakesItsFocus)
{
    const char *const column = " Column { width: parent.width; spacing: 20\n"
                               "  AppTextField { objectName: \"email\"; hint: \"E-mail\" }\n"
                               "  Text { objectName: \"note\"; text: \"Some words under the field\" } }\n";
    // A body as pages have it: a column plain, or in the arrow scroll view.
    for (const QByteArray &body : { QByteArray(column),
             QByteArray(" ArrowScrollView { anchors.fill: parent; padding: 20\n") + column + " }\n" }) {
        SCOPED_TRACE(body.left(20).toStdString());
        // Each body gets its own guard and window, so no focus or warning carries over from the
        // other layout.
        QmlWarningGuard guard;
        QmlHarness harness;
        auto *page = qobject_cast<QQuickItem *>(harness.createFromText(
            "import QtQuick\nimport Korvinet\nAppPage { titleText: \"Sign in\"\n" + body + "}\n"));
        ASSERT_TRUE(page) << harness.lastErrors().toStdString();
        // An item has active focus only in an active window, so without this the focus checks
        // could not hold.
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        QmlHarness::settle(30);
        auto *box = page->findChild<QQuickItem *>(QStringLiteral("email"));
        ASSERT_TRUE(box);
        // The box wraps the item that really takes the keyboard focus, so the checks look at that
        // inner item.
        auto *field = box->property("field").value<QQuickItem *>();
        auto *note = page->findChild<QQuickItem *>(QStringLiteral("note"));
        ASSERT_TRUE(field && note);
        // Points are given in the item's own coordinates and mapped to the scene, so the taps hit
        // their item wherever the layout puts it.
        const auto tapOn = [&](QQuickItem *item, QPointF at) {
            QTest::mouseClick(harness.window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
            QmlHarness::settle(20);
        };
        const QPointF middle(field->width() / 2, field->height() / 2);

        struct Step
        {
            const char *name;
            std::function<void()> tap;
            bool fieldFocused;
        };
        // The order matters: a tap on the field comes before each case that may take the focus
        // away, so a loss is a real change and not left over from an earlier step.
        const Step steps[] = {
            { "on the field", [&] { tapOn(field, middle); }, true },
            { "on empty space", [&] { tapOn(page, QPointF(page->width() / 2, page->height() - 40)); },
                false },
            { "on the field again", [&] { tapOn(field, middle); }, true },
            { "on a text", [&] { tapOn(note, QPointF(4, note->height() / 2)); }, false },
            { "on the field once more", [&] { tapOn(field, middle); }, true },
            { "a drag is no tap",
                [&] {
                    // The press lands on the same spot of the text whose tap took the focus two
                    // steps before. Only the 60 pixels of movement before the release make the
                    // difference, and the field must keep its focus.
                    const QPoint from = note->mapToScene(QPointF(4, note->height() / 2)).toPoint();
                    QTest::mousePress(harness.window(), Qt::LeftButton, {}, from);
                    for (int dy = 10; dy <= 60; dy += 10)
                        QTest::mouseMove(harness.window(), from + QPoint(0, dy), 10);
                    QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, from + QPoint(0, 60));
                    QmlHarness::settle(20);
                },
                true },
            { "on the top bar", [&] { tapOn(page, QPointF(page->width() / 2, 25)); }, false },
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            step.tap();
            EXPECT_EQ(field->hasActiveFocus(), step.fieldFocused);
            // The page counts as focused also while the field inside it has the focus, so this
            // holds after every step.
            EXPECT_TRUE(page->hasActiveFocus()) << "the focus stays in the page";
        }
        EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
    }
}

} // namespace
